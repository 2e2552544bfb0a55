/*
 * Checks that replacing a file is all or nothing, both through writeFileAtomically and through an
 * AtomicFileWriter that ends before any commit. The tests use bare relative names, so a
 * ScopedWorkingDirectory has to exist before the first file is made. The usual path is to put
 * known content at the target, finish or break off a write, then read the target back and look for
 * leftovers.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace tolvane {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

// The mask drops the file type, so a regular file's 0100644 comes back as 0644. A failed stat is
// recorded without ending the test and gives 0, as `st` starts zeroed.
mode_t modeOf(const char* path) {
  struct stat st {};
  EXPECT_EQ(::stat(path, &st), 0);
  return st.st_mode & 07777;
}

TEST(AtomicFileWriter, NewFilesAreOwnerOnlyAndReplacedFilesKeepTheirPermissions) {
  test::ScopedWorkingDirectory dir;
  writeFileAtomically("new.txt", "one");
  EXPECT_EQ(modeOf("new.txt"), 0600u);

  // The mode must differ from the 0600 of new files, or a kept mode could not be told from the
  // default.
  writeFileBytes("shared.txt", "old");
  ::chmod("shared.txt", 0644);
  writeFileAtomically("shared.txt", "new");
  EXPECT_EQ(readFileBytes("shared.txt"), "new");
  EXPECT_EQ(modeOf("shared.txt"), 0644u);
}

TEST(AtomicFileWriter, WithoutCommitTheTargetStaysAndNoTemporaryFileRemains) {
  test::ScopedWorkingDirectory dir;
  writeFileBytes("target.txt", "old");
  {
    AtomicFileWriter writer("target.txt");
    writer.write(std::string(200000, 'x'));  // larger than the buffer: part of it reaches the disk
  }
  EXPECT_EQ(readFileBytes("target.txt"), "old");
  EXPECT_FALSE(test::temporaryFileLeftFor("target.txt"));
}

TEST(AtomicFileWriter, AFailureLeavesTheOldFileWhole) {
  test::ScopedWorkingDirectory dir;
  writeFileBytes("target.txt", "old");
  {
    // The 11 bytes of "new content" exceed this limit of 4. The block ends the limit before the
    // checks.
    test::ScopedFileSizeLimit full(4);
    EXPECT_THROW(writeFileAtomically("target.txt", "new content"), std::system_error);
  }
  EXPECT_EQ(readFileBytes("target.txt"), "old");
  EXPECT_FALSE(test::temporaryFileLeftFor("target.txt"));
}

TEST(AtomicFileWriter, NothingAtATemporaryNameIsFollowedOrOverwritten) {
  test::ScopedWorkingDirectory dir;
  // A file of the user's and a planted link, at the names a fixed scheme would use.
  writeFileBytes("target.txt.tmp", "user's file");
  writeFileBytes("victim.txt", "victim");
  std::filesystem::create_symlink("victim.txt", "target.txt.tmp-AAAAAA");
  writeFileAtomically("target.txt", "new");
  EXPECT_EQ(readFileBytes("target.txt"), "new");
  EXPECT_EQ(readFileBytes("target.txt.tmp"), "user's file");
  EXPECT_EQ(readFileBytes("victim.txt"), "victim");
}

// A process killed while writing, before or after part of the content reached
// the disk, leaves the target as it was and no file of its own.
TEST(AtomicFileWriter, AKilledWriteLeavesNothingBehind) {
  struct KilledWrite {
    const char* name;
    std::size_t bytesWritten;
  };
  const std::vector<KilledWrite> cases = {
      {"killed before the first write", 0},
      {"killed with part of the content on disk", 200000},
  };
  for (const KilledWrite& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedWorkingDirectory dir;
    writeFileBytes("target.txt", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // SIGKILL cannot be caught, so the writer's destructor never runs in the child and cannot do
      // the cleaning up.
      AtomicFileWriter writer("target.txt");
      if (c.bytesWritten != 0) writer.write(std::string(c.bytesWritten, 'x'));
      ::raise(SIGKILL);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Rules out a child that got past the signal to _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFileBytes("target.txt"), "old");
    EXPECT_FALSE(test::temporaryFileLeftFor("target.txt"));
  }
}

}  // namespace
}  // namespace tolvane
