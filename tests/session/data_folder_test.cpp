/*
 * Checks where the data folder lies by default and what prepareDataFolder() does to a folder
 * before the program uses it. On success the folder ends with mode 0700 and holds a settings file,
 * which is seeded from the installed defaults if there was none and otherwise keeps its content.
 * On failure a DataFolderError must name the path at fault, and no settings file may be left
 * behind. Small guard objects change the environment, the folder's writability or the file size
 * limit, and put them back at the end of their scope, so the order in which they are declared
 * matters.
 */
#include "session/data_folder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/session.h"
#include "settings/settings_store.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;

// Keeps the permission bits along with setuid, setgid and sticky, so a stray special bit fails a
// comparison too. A path that cannot be read gives 0, which differs from the 0600 and 0700 the
// tests expect.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Sets (or, with nullopt, removes) an environment variable for its lifetime.
class ScopedEnvironment {
public:
  // The old value is copied before setenv(), which may invalidate the pointer getenv() returned. A
  // variable that was unset leaves m_previous empty, so the destructor removes it again instead of
  // setting it to an empty text.
  ScopedEnvironment(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_previous = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (m_previous) {
      ::setenv(m_name, m_previous->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  // Just the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* m_name;
  std::optional<std::string> m_previous;
};

TEST(DefaultDataFolderTest, FollowsXdgDataHomeElseTheHomeFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::string expected;
  };
  // The empty value needs a case of its own: getenv() returns a non-null pointer for it, so a mere
  // null check would build a path from an empty base.
  const std::vector<Case> cases = {
      {"XDG_DATA_HOME set", "/srv/xdg", "/home/ann", "/srv/xdg/tolvane"},
      {"XDG_DATA_HOME unset", std::nullopt, "/home/ann", "/home/ann/.local/share/tolvane"},
      {"XDG_DATA_HOME empty", "", "/home/ann", "/home/ann/.local/share/tolvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both guards live for one round of the loop, so the real environment is back before the next
    // case sets its own.
    ScopedEnvironment xdg("XDG_DATA_HOME", c.xdgDataHome);
    ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(defaultDataFolder(), fs::path(c.expected));
  }
}

class PrepareDataFolderTest : public ::testing::Test {
protected:
  // The body runs after the members are initialised, so the folder exists and the path is built
  // when the defaults are written.
  PrepareDataFolderTest() { writeFileBytes(m_defaultSettings, kDefaultBytes); }

  const fs::path& root() const { return m_root.path(); }
  const fs::path& defaultSettings() const { return m_defaultSettings; }

  static constexpr const char* kDefaultBytes = "default settings bytes";

private:
  ScopedWorkingDirectory m_root;
  // Built from m_root, which therefore has to stay declared above it.
  fs::path m_defaultSettings = m_root.path() / "installed-settings.bin";
};

TEST_F(PrepareDataFolderTest, NewFolderIsOwnerOnlyAndSeededWithTheDefaultSettings) {
  // None of the four levels exists yet, so the missing parents have to be made as well.
  const fs::path folder = root() / "home" / ".local" / "share" / "tolvane";
  prepareDataFolder(folder, defaultSettings());

  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(readFileBytes(folder / kSettingsFileName), kDefaultBytes);
  EXPECT_EQ(modeOf(folder / kSettingsFileName), 0600u);
  // Seeding must not leave its intermediate file beside the finished one.
  EXPECT_FALSE(temporaryFileLeftFor(folder / kSettingsFileName));
}

// Modes loosened by hand or by a copy are made owner-only again; the
// settings themselves and the other files of the folder are kept as they are.
TEST_F(PrepareDataFolderTest, ExistingSettingsAreKeptAndLoosenedModesTightened) {
  struct Case {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
  };
  for (const Case& c : std::vector<Case>{{"755 and 644", 0755, 0644},
                                         {"750 and 640", 0750, 0640},
                                         {"777 and 666", 0777, 0666},
                                         {"owner-only", 0700, 0600}}) {
    SCOPED_TRACE(c.name);
    // The case name doubles as the folder name, which gives each round a folder no earlier round
    // has touched.
    const fs::path folder = root() / c.name;
    fs::create_directory(folder);
    writeFileBytes(folder / kSettingsFileName, "the user's own settings");
    writeFileBytes(folder / kDatabaseFileName, "store");
    writeFileBytes(folder / "notes.txt", "the user's");
    // chmod() sets the exact modes, whereas the modes the files were created with depend on the
    // umask. The files come first and the folder last.
    for (const char* name : {kSettingsFileName, kDatabaseFileName, "notes.txt"}) {
      ::chmod((folder / name).c_str(), c.fileMode);
    }
    ::chmod(folder.c_str(), c.folderMode);

    prepareDataFolder(folder, defaultSettings());

    EXPECT_EQ(readFileBytes(folder / kSettingsFileName), "the user's own settings");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / kSettingsFileName), 0600u);
    EXPECT_EQ(modeOf(folder / kDatabaseFileName), 0600u);
    // Tightening is limited to the program's own files: in the first case notes.txt stays at 0644
    // while the settings and the database go to 0600.
    EXPECT_EQ(modeOf(folder / "notes.txt"), c.fileMode);
  }
}

TEST_F(PrepareDataFolderTest, SettingsLinkIsNeitherFollowedNorReplaced) {
  const fs::path folder = root() / "data";
  fs::create_directory(folder);
  // The link's target does not exist, so a check that follows links would take the settings for
  // missing and write the defaults through the link.
  fs::create_symlink(root() / "elsewhere.bin", folder / kSettingsFileName);

  prepareDataFolder(folder, defaultSettings());

  // is_symlink() looks at the link itself; exists() would follow it and report false here even
  // with the link in place.
  EXPECT_TRUE(fs::is_symlink(folder / kSettingsFileName));
  EXPECT_FALSE(fs::exists(root() / "elsewhere.bin"));
}

// Each case makes the folder unusable its own way; the error must name the
// folder and nothing may be written, neither there nor anywhere else.
TEST_F(PrepareDataFolderTest, UnusableFolderIsNamedAndNothingIsWritten) {
  struct Case {
    const char* name;
    // Gets the test's root, puts the obstacle in place and returns the path that
    // prepareDataFolder() is then given.
    std::function<fs::path(const fs::path& root)> makeFolder;
  };
  const std::vector<Case> cases = {
      {"a file stands where the folder should be",
       [](const fs::path& r) {
         writeFileBytes(r / "taken", "x");
         return r / "taken";
       }},
      {"a file stands where a parent folder should be",
       [](const fs::path& r) {
         writeFileBytes(r / "parent", "x");
         return r / "parent" / "tolvane";
       }},
      {"below a file system that cannot hold folders", [](const fs::path&) { return fs::path("/proc/tolvane"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = c.makeFolder(root());
    try {
      prepareDataFolder(folder, defaultSettings());
      // Reached when nothing was thrown. An exception of another type is not caught here and fails
      // the test by leaving its body.
      ADD_FAILURE() << "no error";
    } catch (const DataFolderError& error) {
      EXPECT_NE(std::string(error.what()).find(folder.string()), std::string::npos) << error.what();
    }
    // exists() also answers false, without throwing, when a parent in the path is a plain file, so
    // one check serves all three cases.
    EXPECT_FALSE(fs::exists(folder / kSettingsFileName));
  }
}

// A folder that exists but may not be written: read-only mounted when the
// tests run as root (permissions would not stop root), else without write
// permission.
class ReadOnlyFolder {
public:
  explicit ReadOnlyFolder(fs::path folder) : m_folder(std::move(folder)) {
    fs::create_directory(m_folder);
    if (::geteuid() == 0) {
      // Root may still lack the right to mount, as in many containers. m_mounted then stays false,
      // the folder stays writable, and isReadOnly() lets the test skip itself.
      m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    } else {
      ::chmod(m_folder.c_str(), 0500);
    }
  }
  ~ReadOnlyFolder() {
    // Unmounted first, so that the chmod() after it reaches the folder underneath and not the
    // read-only mount.
    if (m_mounted) ::umount(m_folder.c_str());
    ::chmod(m_folder.c_str(), 0700);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // access() also fails for root on a read-only file system, so one question covers both ways of
  // locking the folder.
  bool isReadOnly() const { return ::access(m_folder.c_str(), W_OK) != 0; }

private:
  fs::path m_folder;
  bool m_mounted = false;
};

TEST_F(PrepareDataFolderTest, ReadOnlyFolderIsNamedAndGetsNoFile) {
  const fs::path folder = root() / "read-only";
  ReadOnlyFolder readOnly(folder);
  if (!readOnly.isReadOnly()) GTEST_SKIP() << "cannot make a folder read-only here";

  try {
    prepareDataFolder(folder, defaultSettings());
    ADD_FAILURE() << "no error";
  } catch (const DataFolderError& error) {
    EXPECT_NE(std::string(error.what()).find(folder.string()), std::string::npos) << error.what();
  }
  // Looks at the whole folder, so a leftover temporary file would be noticed whatever its name.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(PrepareDataFolderTest, MissingDefaultSettingsLeavesNoSettingsFile) {
  const fs::path folder = root() / "data";
  const fs::path missing = root() / "not-installed.bin";
  try {
    prepareDataFolder(folder, missing);
    ADD_FAILURE() << "no error";
  } catch (const DataFolderError& error) {
    // Here the error has to name the missing source file, not the data folder, which is not at
    // fault.
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
  }
  EXPECT_FALSE(fs::exists(folder / kSettingsFileName));
}

TEST_F(PrepareDataFolderTest, FullDiskLeavesNeitherSettingsNorTemporaryFile) {
  const fs::path folder = root() / "data";
  try {
    // The defaults are 22 bytes long, so a limit of 4 stops the write partway. The fixture wrote
    // its own copy before the limit, and the guard ends with the try block, ahead of the checks
    // below.
    ScopedFileSizeLimit fullDisk(4);
    prepareDataFolder(folder, defaultSettings());
    ADD_FAILURE() << "no error";
  } catch (const DataFolderError& error) {
    EXPECT_NE(std::string(error.what()).find(folder.string()), std::string::npos) << error.what();
  }
  EXPECT_FALSE(fs::exists(folder / kSettingsFileName));
  EXPECT_FALSE(temporaryFileLeftFor(folder / kSettingsFileName));
}

}  // namespace
}  // namespace tolvane::test
