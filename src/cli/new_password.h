#pragma once

#include <string>

#include "cli/password_source.h"

namespace tolvane::cli {

// A new program password: typed twice on a terminal, else the next line of
// the password input. Throws CommandFailure with the settings window's words
// when the two differ or the password is empty.
std::string readNewPassword(PasswordSource& passwords);

}  // namespace tolvane::cli
