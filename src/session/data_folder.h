#pragma once

#include <filesystem>
#include <stdexcept>

namespace tolvane {

// A data folder the program cannot use. The text names the folder and says
// what is wrong, so it can be shown as it is.
class DataFolderError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The folder the program keeps data.db and settings.bin in when none is
// given: $XDG_DATA_HOME/tolvane, else ~/.local/share/tolvane. Throws
// DataFolderError when neither variable names an absolute folder.
std::filesystem::path defaultDataFolder();

// Creates `folder` (with its parents) when missing, owner-only, and checks
// that it is a folder the program may write in. A folder or files of the
// program's whose modes let others in are made owner-only again. Throws
// DataFolderError.
void makeDataFolder(const std::filesystem::path& folder);

// Makes `folder` ready for a session: creates it (with its parents) when
// missing, owner-only, checks that it is a folder the program may write in,
// and, when it holds no settings.bin, copies `defaultSettings` there,
// owner-only. Throws DataFolderError and leaves nothing half-written: a
// folder that cannot be used gets no file, and a failed copy leaves no
// settings.bin behind.
void prepareDataFolder(const std::filesystem::path& folder, const std::filesystem::path& defaultSettings);

}  // namespace tolvane
