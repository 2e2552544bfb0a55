#include "session/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "common/atomic_file.h"
#include "session/session.h"
#include "settings/settings_store.h"

namespace tolvane {
namespace {

constexpr const char* kFolderName = "tolvane";

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string errnoText(int error) { return std::generic_category().message(error); }

// Owner-only: the files are encrypted, but nobody else has reason to list them.
void createFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (error) {
    throw DataFolderError("Tolvane cannot create its data folder " + quoted(folder) + ": " + error.message());
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw DataFolderError("Tolvane cannot create its data folder " + quoted(folder) + ": " + errnoText(errno));
  }
}

void checkWritableFolder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    throw DataFolderError("Tolvane cannot use its data folder " + quoted(folder) + ": " + errnoText(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw DataFolderError("Tolvane cannot use its data folder " + quoted(folder) + ": it is not a folder");
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    throw DataFolderError("Tolvane cannot write in its data folder " + quoted(folder) + ": " + errnoText(errno));
  }
}

// Takes from the group and others what a copy or a hand loosened: the files
// are encrypted, but nobody else has reason to list or read them. Only the
// owner may; where the file system keeps no modes the change is ignored.
void tightenMode(const std::filesystem::path& path, mode_t keep, bool folder) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return;
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) return;
  if ((info.st_mode & 07777 & ~keep) != 0) ::chmod(path.c_str(), info.st_mode & keep);
}

void tightenModes(const std::filesystem::path& folder) {
  tightenMode(folder, S_IRWXU, true);
  for (const char* name : {kDatabaseFileName, kSettingsFileName, kSettingsFormMarkName, "data.db-journal"}) {
    tightenMode(folder / name, S_IRUSR | S_IWUSR, false);
  }
}

std::string readDefaultSettings(const std::filesystem::path& defaultSettings) {
  std::ifstream in(defaultSettings, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) {
    throw DataFolderError("Tolvane cannot read its default settings file " + quoted(defaultSettings) +
                          "; it belongs to the installation, which may need repairing");
  }
  return bytes.str();
}

}  // namespace

std::filesystem::path defaultDataFolder() {
  // Qt resolves $XDG_DATA_HOME and the fallback below the home folder as the
  // desktop's own programs do.
  const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const std::filesystem::path base(location.toStdString());
  if (location.isEmpty() || !base.is_absolute()) {
    throw DataFolderError(
        "Tolvane cannot find a folder for its data: neither XDG_DATA_HOME nor HOME names one. "
        "Start it with --data-dir FOLDER.");
  }
  return base / kFolderName;
}

void makeDataFolder(const std::filesystem::path& folder) {
  createFolder(folder);
  checkWritableFolder(folder);
  tightenModes(folder);
}

void prepareDataFolder(const std::filesystem::path& folder, const std::filesystem::path& defaultSettings) {
  makeDataFolder(folder);

  const std::filesystem::path settings = folder / kSettingsFileName;
  std::error_code error;
  if (std::filesystem::symlink_status(settings, error).type() != std::filesystem::file_type::not_found) return;

  const std::string bytes = readDefaultSettings(defaultSettings);
  try {
    // Written beside and renamed into place, owner-only from the start.
    writeFileAtomically(settings, bytes);
  } catch (const std::system_error& failed) {
    throw DataFolderError("Tolvane cannot put its first settings file into " + quoted(folder) + ": " +
                          failed.code().message());
  }
}

}  // namespace tolvane
