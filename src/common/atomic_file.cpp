#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tolvane {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

void SyncDirectoryOf(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename itself has happened; syncing the folder is best effort
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string AtomicFileWriter::TemporaryPrefixFor(const std::filesystem::path& target) {
  return target.string() + ".tmp-";
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target) : target_(std::move(target)) {
  struct stat existing {};
  const bool replacing = ::stat(target_.c_str(), &existing) == 0;
  // Renaming would replace a file that writing to it would not.
  if (replacing && ::access(target_.c_str(), W_OK) != 0) ThrowErrno("Cannot write " + target_.string());

  // A fresh name, created exclusively: nothing already there (a file of the
  // user's, or a link planted in a shared folder) is followed or overwritten.
  std::string name = TemporaryPrefixFor(target_) + "XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) ThrowErrno("Cannot create a temporary file beside " + target_.string());
  temporary_ = name;
  // A replaced file keeps its permissions; a new one is readable by its owner only.
  if (replacing && S_ISREG(existing.st_mode)) ::fchmod(fd_, existing.st_mode & 07777);
  buffer_.reserve(kBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) throw std::logic_error("AtomicFileWriter used after commit");
  if (buffer_.size() + bytes.size() > kBufferSize) FlushBuffer();
  if (bytes.size() >= kBufferSize) {
    buffer_.assign(bytes);
    FlushBuffer();
  } else {
    buffer_.append(bytes);
  }
}

void AtomicFileWriter::FlushBuffer() {
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("Cannot write " + temporary_.string());
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  buffer_.clear();
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) throw std::logic_error("AtomicFileWriter used after commit");
  FlushBuffer();
  if (::fsync(fd_) != 0) ThrowErrno("Cannot flush " + temporary_.string());
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    int saved = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    throw std::system_error(saved, std::generic_category(), "Cannot close " + temporary_.string());
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    int saved = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    throw std::system_error(saved, std::generic_category(), "Cannot replace " + target_.string());
  }
  SyncDirectoryOf(target_);
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFileWriter writer(target);
  writer.Write(bytes);
  writer.Commit();
}

}  // namespace tolvane
