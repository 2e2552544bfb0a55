/*
 * Keeps a second instance out of a data folder by holding an exclusive flock on a file there until
 * the object is destroyed.
 */
#include "session/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tolvane {

DataFolderLock::~DataFolderLock() {
  // Closing the descriptor drops the lock; the file itself stays behind.
  if (m_fd >= 0) ::close(m_fd);
}

FolderLockResult DataFolderLock::acquire(const std::filesystem::path& folder) {
  // A second open of the file would conflict with our own flock and report InUse.
  if (held()) return FolderLockResult::Acquired;
  const std::filesystem::path path = folder / kLockFileName;
  // Never truncated and never followed: the file only names the lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    m_failure = "Cannot open " + path.string() + ": " + std::generic_category().message(errno);
    return FolderLockResult::Failed;
  }
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first because close() may overwrite errno, which both the InUse test and the message
    // need.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return FolderLockResult::InUse;
    m_failure = "Cannot lock " + path.string() + ": " + std::generic_category().message(error);
    return FolderLockResult::Failed;
  }
  m_fd = fd;
  return FolderLockResult::Acquired;
}

std::string alreadyRunningMessage(const std::filesystem::path& folder) {
  return "Tolvane is already running with the data folder " + folder.string() + ".";
}

}  // namespace tolvane
