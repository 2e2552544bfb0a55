#include "app/lock.h"

#include "app/form_main.h"
#include "app/program_state.h"
#include "common/user_interface.h"
#include "settings/settings_store.h"

namespace tolvane::TAuxuliary {

void LockProgram(TFormMain& form) {
  form.ShowLockPanel();
  ProgramLocked = true;
}

void TryUnlock(TFormMain& form, const std::string& password, bool showError) {
  if (CheckProgramPassword(password)) {
    form.HideLockPanel();
    ProgramLocked = false;
  } else if (showError) {
    showMessage("Wrong password");
  }
}

}  // namespace tolvane::TAuxuliary
