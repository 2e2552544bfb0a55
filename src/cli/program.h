#pragma once

#include <QStringList>
#include <filesystem>

namespace tolvane::cli {

// Runs tolvane-cli with `arguments` (the program's name first) and returns
// its exit code. `defaultSettings` is the settings file a new data folder
// starts from.
int runProgram(const QStringList& arguments, const std::filesystem::path& defaultSettings);

}  // namespace tolvane::cli
