#pragma once

#include <string>

namespace tolvane {

class TFormMain;

namespace TAuxuliary {

// Covers the main window with the lock panel, empties the password box and
// sets ProgramLocked. The store, the lists and the settings stay as they are.
void LockProgram(TFormMain& form);

// Unlocks when `password` is the program password: hides the panel and clears
// ProgramLocked. Otherwise shows "Wrong password" when `showError` is set.
void TryUnlock(TFormMain& form, const std::string& password, bool showError);

}  // namespace TAuxuliary
}  // namespace tolvane
