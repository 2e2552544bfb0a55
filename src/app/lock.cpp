/*
 * Switches the program between locked and unlocked, keeping the lock panel and the ProgramLocked
 * flag in step; a wrong password leaves both as they were.
 */
#include "app/lock.h"

#include "app/form_main.h"
#include "app/program_state.h"
#include "common/user_interface.h"
#include "settings/settings_store.h"

namespace tolvane::TAuxuliary {

void lockProgram(MainWindow& form) {
  form.showLockPanel();
  ProgramLocked = true;
}

void tryUnlock(MainWindow& form, const std::string& password, bool showError) {
  if (checkProgramPassword(password)) {
    form.hideLockPanel();
    ProgramLocked = false;
  } else if (showError) {
    showMessage("Wrong password");
  }
}

}  // namespace tolvane::TAuxuliary
