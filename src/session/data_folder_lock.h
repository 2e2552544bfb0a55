#pragma once

#include <filesystem>
#include <string>

namespace tolvane {

// The file in the data folder that the running program holds locked.
inline constexpr const char* kLockFileName = "tolvane.lock";

enum class FolderLockResult {
  Acquired,
  InUse,   // another run holds the folder
  Failed,  // the lock file cannot be opened or locked; failureText() says why
};

// One run per data folder: an exclusive lock on a file in the folder, held
// from before the first file of the folder is touched until the object is
// destroyed. The kernel releases it when the process ends in any way, so a
// crash never leaves the folder locked.
class DataFolderLock {
public:
  DataFolderLock() = default;
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Takes the lock of `folder`, which must exist; never waits.
  [[nodiscard]] FolderLockResult acquire(const std::filesystem::path& folder);
  bool held() const { return m_fd >= 0; }
  const std::string& failureText() const { return m_failure; }

private:
  int m_fd = -1;
  std::string m_failure;
};

// What a second start on a folder in use says.
std::string alreadyRunningMessage(const std::filesystem::path& folder);

}  // namespace tolvane
