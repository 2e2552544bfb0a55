/*
 * Defines the window layer's shared variables with their start values. resetProgramState repeats
 * those values, so a new variable or a changed start value has to be entered in both places.
 */
#include "app/program_state.h"

namespace tolvane {

bool ProgramLocked = true;
bool ReturnFromSendMessage = false;
std::string CurrentCategoryName;
std::int32_t CurrentCategoryId = 0;
std::int32_t CurrentContactId = 0;
std::string FormAction;
int SortColumn = -1;
bool SortAscending = true;
bool AllChecked = false;

void resetProgramState() {
  ProgramLocked = true;
  ReturnFromSendMessage = false;
  CurrentCategoryName.clear();
  CurrentCategoryId = 0;
  CurrentContactId = 0;
  FormAction.clear();
  SortColumn = -1;
  SortAscending = true;
  AllChecked = false;
}

}  // namespace tolvane
