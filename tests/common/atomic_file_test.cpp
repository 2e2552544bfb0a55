#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "support/temp_dir.h"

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
  EXPECT_FALSE(std::filesystem::exists(AtomicFileWriter::TemporaryPathFor("target.txt")));
}

TEST(AtomicFileWriter, AFailureLeavesTheOldFileWhole) {
  test::ScopedWorkingDirectory dir;
  WriteFileBytes("target.txt", "old");
  std::filesystem::create_directory(AtomicFileWriter::TemporaryPathFor("target.txt"));
  EXPECT_THROW(WriteFileAtomically("target.txt", "new"), std::system_error);
  EXPECT_EQ(ReadFileBytes("target.txt"), "old");
}

}  // namespace
}  // namespace tolvane
