/*
 * Checks that a data folder has at most one lock holder at a time, whether the rival is another
 * process or another object in the same process, and that a lock file which cannot be opened gives
 * a result distinct from "in use". The rival process is a forked child that takes the lock,
 * answers over a pipe and then sleeps; the parent waits for that answer before it makes its own
 * attempts. Each test works in temporary folders, so no lock carries over from one test to the
 * next.
 */
#include "session/data_folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;

// A second process that holds the lock of `folder` until it is killed.
class LockingProcess {
public:
  explicit LockingProcess(const fs::path& folder) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    // A failed fork leaves -1 here; the parent branch then closes the last write end, reads end of
    // file, and locked() stays false.
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      // The lock lives on the child's stack while pause() blocks. _exit() keeps the child from
      // running on into the rest of the test.
      DataFolderLock lock;
      const char answer = lock.acquire(folder) == FolderLockResult::Acquired ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    // Blocks until the child has answered. The parent's own write end is closed by now, so a child
    // that dies early gives end of file instead of a hang.
    m_locked = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LockingProcess() { kill(); }
  LockingProcess(const LockingProcess&) = delete;
  LockingProcess& operator=(const LockingProcess&) = delete;

  bool locked() const { return m_locked; }
  // As a crash would end it: no destructor runs.
  void kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    // The destructor calls kill() again after a test has done so; without this reset it would
    // signal a pid that is already reaped.
    m_pid = -1;
  }

private:
  pid_t m_pid = -1;
  bool m_locked = false;
};

TEST(DataFolderLockTest, OneHolderPerFolderAndTheKernelReleasesItWhenTheHolderDies) {
  ScopedWorkingDirectory folder;
  LockingProcess first(folder.path());
  ASSERT_TRUE(first.locked());

  DataFolderLock second;
  EXPECT_EQ(second.acquire(folder.path()), FolderLockResult::InUse);
  EXPECT_FALSE(second.held());

  ScopedWorkingDirectory otherFolder;
  DataFolderLock elsewhere;
  EXPECT_EQ(elsewhere.acquire(otherFolder.path()), FolderLockResult::Acquired);

  // kill() returns after waitpid(), so the child's descriptors are closed before the next attempt.
  first.kill();
  EXPECT_EQ(second.acquire(folder.path()), FolderLockResult::Acquired);
  EXPECT_TRUE(second.held());
}

TEST(DataFolderLockTest, TwoLocksInOneProcessExcludeEachOtherUntilTheFirstIsGone) {
  ScopedWorkingDirectory folder;
  auto first = std::make_unique<DataFolderLock>();
  ASSERT_EQ(first->acquire(folder.path()), FolderLockResult::Acquired);
  DataFolderLock second;
  // Classic fcntl record locks do not conflict within one process and would let this attempt
  // through.
  EXPECT_EQ(second.acquire(folder.path()), FolderLockResult::InUse);
  first.reset();
  EXPECT_EQ(second.acquire(folder.path()), FolderLockResult::Acquired);
  // The lock file stays; its content is never touched.
  EXPECT_EQ(readFileBytes(folder.path() / kLockFileName), "");
}

TEST(DataFolderLockTest, ALockFileThatCannotBeOpenedIsAFailureThatSaysWhy) {
  ScopedWorkingDirectory folder;
  struct Case {
    std::string name;
    fs::path folder;
  };
  fs::create_directories(folder.path() / "linked-lock");
  // The link dangles on purpose: an open that follows it and may create files would make "target",
  // which the last check looks for.
  fs::create_symlink(folder.path() / "target", folder.path() / "linked-lock" / kLockFileName);
  const std::vector<Case> cases = {
      {"a folder that does not exist", folder.path() / "missing"},
      {"a lock file that is a link", folder.path() / "linked-lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFolderLock lock;
    EXPECT_EQ(lock.acquire(c.folder), FolderLockResult::Failed);
    EXPECT_NE(lock.failureText().find(kLockFileName), std::string::npos) << lock.failureText();
    EXPECT_FALSE(lock.held());
  }
  EXPECT_FALSE(fs::exists(folder.path() / "target"));
}

}  // namespace
}  // namespace tolvane::test
