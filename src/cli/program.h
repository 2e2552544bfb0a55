#pragma once

#include <QStringList>

namespace tolvane::cli {

// Runs tolvane-cli with `arguments` (the program's name first) and returns
// its exit code. init seals a new data folder's first settings under the
// password it is given, never under the default one.
int runProgram(const QStringList& arguments);

}  // namespace tolvane::cli
