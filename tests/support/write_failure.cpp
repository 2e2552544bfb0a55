#include "support/write_failure.h"

#include <csignal>
#include <stdexcept>
#include <string>

#include "common/atomic_file.h"

namespace tolvane::test {

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) throw std::runtime_error("getrlimit failed");
  // Without this the process would be killed instead of the write failing.
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, previous_.rlim_max};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &previous_);
  std::signal(SIGXFSZ, previousHandler_);
}

bool TemporaryFileLeftFor(const std::filesystem::path& target) {
  const std::string prefix = AtomicFileWriter::TemporaryPrefixFor(target.filename());
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace tolvane::test
