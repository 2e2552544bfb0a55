#pragma once

#include <string>

namespace tolvane {

class MainWindow;

namespace TAuxuliary {

// Covers the main window with the lock panel, empties the password box and
// sets ProgramLocked. The store, the lists and the settings stay as they are.
void lockProgram(MainWindow& form);

// Unlocks when `password` is the program password: hides the panel and clears
// ProgramLocked. Otherwise shows "Wrong password" when `showError` is set.
void tryUnlock(MainWindow& form, const std::string& password, bool showError);

}  // namespace TAuxuliary
}  // namespace tolvane
