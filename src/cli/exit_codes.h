#pragma once

#include <stdexcept>

namespace tolvane::cli {

// What tolvane-cli returns to its caller.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;         // one line on standard error says why
inline constexpr int kExitUsage = 2;          // a command line that cannot be read
inline constexpr int kExitWrongPassword = 3;  // the program password does not open the settings
inline constexpr int kExitFolderInUse = 4;    // the window program (or another tolvane-cli) holds the data folder

// A command that cannot be done; the text is the one line told on standard error.
class CommandFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A command line that cannot be read; the text says what is wrong with it.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace tolvane::cli
