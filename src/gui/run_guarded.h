#pragma once

#include <functional>

namespace tolvane {

// Runs one window handler. An error nobody foresaw (the database engine's, a
// file that cannot be created) must not escape into Qt's event loop: its text
// is shown, and the user chooses between going back to the program and ending
// it.
void runGuarded(const std::function<void()>& handler);

}  // namespace tolvane
