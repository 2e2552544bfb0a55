/*
 * Makes writes fail on purpose and looks for temporary files that a write left behind.
 */
#include "support/write_failure.h"

#include <csignal>
#include <stdexcept>
#include <string>

#include "common/atomic_file.h"

namespace tolvane::test {

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0) throw std::runtime_error("getrlimit failed");
  // Without this the process would be killed instead of the write failing.
  m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft one
  // again without special rights.
  const rlimit limit{bytes, m_previous.rlim_max};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &m_previous);
  // The handler comes back last, so the signal stays ignored for as long as the low limit holds.
  std::signal(SIGXFSZ, m_previousHandler);
}

bool temporaryFileLeftFor(const std::filesystem::path& target) {
  const std::string prefix = AtomicFileWriter::temporaryPrefixFor(target.filename());
  std::filesystem::path folder = target.parent_path();
  // A bare name such as "data.db" has an empty parent path, which cannot be listed, so the current
  // folder is used.
  if (folder.empty()) folder = ".";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace tolvane::test
