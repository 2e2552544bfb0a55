#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace tolvane {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

mode_t ModeOf(const char* path) {
  struct stat st {};
  EXPECT_EQ(::stat(path, &st), 0);
  return st.st_mode & 07777;
}

TEST(AtomicFileWriter, NewFilesAreOwnerOnlyAndReplacedFilesKeepTheirPermissions) {
  test::ScopedWorkingDirectory dir;
  WriteFileAtomically("new.txt", "one");
  EXPECT_EQ(ModeOf("new.txt"), 0600u);

  WriteFileBytes("shared.txt", "old");
  ::chmod("shared.txt", 0644);
  WriteFileAtomically("shared.txt", "new");
  EXPECT_EQ(ReadFileBytes("shared.txt"), "new");
  EXPECT_EQ(ModeOf("shared.txt"), 0644u);
}

TEST(AtomicFileWriter, WithoutCommitTheTargetStaysAndNoTemporaryFileRemains) {
  test::ScopedWorkingDirectory dir;
  WriteFileBytes("target.txt", "old");
  {
    AtomicFileWriter writer("target.txt");
    writer.Write(std::string(200000, 'x'));  // larger than the buffer: part of it reaches the disk
  }
  EXPECT_EQ(ReadFileBytes("target.txt"), "old");
  EXPECT_FALSE(test::TemporaryFileLeftFor("target.txt"));
}

TEST(AtomicFileWriter, AFailureLeavesTheOldFileWhole) {
  test::ScopedWorkingDirectory dir;
  WriteFileBytes("target.txt", "old");
  {
    test::ScopedFileSizeLimit full(4);
    EXPECT_THROW(WriteFileAtomically("target.txt", "new content"), std::system_error);
  }
  EXPECT_EQ(ReadFileBytes("target.txt"), "old");
  EXPECT_FALSE(test::TemporaryFileLeftFor("target.txt"));
}

TEST(AtomicFileWriter, NothingAtATemporaryNameIsFollowedOrOverwritten) {
  test::ScopedWorkingDirectory dir;
  // A file of the user's and a planted link, at the names a fixed scheme would use.
  WriteFileBytes("target.txt.tmp", "user's file");
  WriteFileBytes("victim.txt", "victim");
  std::filesystem::create_symlink("victim.txt", "target.txt.tmp-AAAAAA");
  WriteFileAtomically("target.txt", "new");
  EXPECT_EQ(ReadFileBytes("target.txt"), "new");
  EXPECT_EQ(ReadFileBytes("target.txt.tmp"), "user's file");
  EXPECT_EQ(ReadFileBytes("victim.txt"), "victim");
}

}  // namespace
}  // namespace tolvane
