#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace tolvane {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

void syncDirectoryOf(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename itself has happened; syncing the folder is best effort
  ::fsync(fd);
  ::close(fd);
}

// A file with no name in the target's folder: a process killed while writing
// it leaves nothing behind. -1 where the file system cannot make one.
int openUnnamedFileBeside(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  return ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

std::string randomSuffix() {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kAlphabet[pick(source)];
  return suffix;
}

// Gives the complete unnamed file a fresh name beside the target, from where
// it is renamed over the target. Linking never replaces an existing name.
std::filesystem::path linkUnnamedFile(int fd, const std::filesystem::path& target) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path name = AtomicFileWriter::temporaryPrefixFor(target) + randomSuffix();
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return name;
    if (errno == ENOENT || errno == EPERM) {
      // AT_EMPTY_PATH needs a privilege; the descriptor's /proc entry does not.
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    }
    if (errno != EEXIST) throwErrno("Cannot name the new content of " + target.string());
  }
  throw std::system_error(EEXIST, std::generic_category(), "Cannot name the new content of " + target.string());
}

}  // namespace

std::string AtomicFileWriter::temporaryPrefixFor(const std::filesystem::path& target) {
  return target.string() + ".tmp-";
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target) : m_target(std::move(target)) {
  struct stat existing {};
  const bool replacing = ::stat(m_target.c_str(), &existing) == 0;
  // Renaming would replace a file that writing to it would not.
  if (replacing && ::access(m_target.c_str(), W_OK) != 0) throwErrno("Cannot write " + m_target.string());

  m_fd = openUnnamedFileBeside(m_target);
  if (m_fd < 0) {
    // A fresh name, created exclusively: nothing already there (a file of the
    // user's, or a link planted in a shared folder) is followed or overwritten.
    std::string name = temporaryPrefixFor(m_target) + "XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) throwErrno("Cannot create a temporary file beside " + m_target.string());
    m_temporary = name;
  }
  // A replaced file keeps its permissions; a new one is readable by its owner only.
  if (replacing && S_ISREG(existing.st_mode)) ::fchmod(m_fd, existing.st_mode & 07777);
  m_buffer.reserve(kBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() noexcept {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
    removeTemporary();
  }
}

void AtomicFileWriter::removeTemporary() noexcept {
  if (m_temporary.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(m_temporary, ignored);
}

void AtomicFileWriter::write(std::string_view bytes) {
  if (m_fd < 0) throw std::logic_error("AtomicFileWriter used after commit");
  if (m_buffer.size() + bytes.size() > kBufferSize) flushBuffer();
  if (bytes.size() >= kBufferSize) {
    m_buffer.assign(bytes);
    flushBuffer();
  } else {
    m_buffer.append(bytes);
  }
}

void AtomicFileWriter::flushBuffer() {
  std::string_view rest = m_buffer;
  while (!rest.empty()) {
    ssize_t written = ::write(m_fd, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throwErrno("Cannot write " + m_temporary.string());
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  m_buffer.clear();
}

void AtomicFileWriter::commit() {
  if (m_fd < 0) throw std::logic_error("AtomicFileWriter used after commit");
  flushBuffer();
  if (::fsync(m_fd) != 0) throwErrno("Cannot flush the new content of " + m_target.string());
  if (m_temporary.empty()) m_temporary = linkUnnamedFile(m_fd, m_target);
  int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) {
    int saved = errno;
    removeTemporary();
    throw std::system_error(saved, std::generic_category(), "Cannot close " + m_temporary.string());
  }
  if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    int saved = errno;
    removeTemporary();
    throw std::system_error(saved, std::generic_category(), "Cannot replace " + m_target.string());
  }
  syncDirectoryOf(m_target);
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFileWriter writer(target);
  writer.write(bytes);
  writer.commit();
}

}  // namespace tolvane
