#pragma once

#include <cstdint>
#include <string>

// Program-wide state of the window layer. Every window may read and write it;
// all of it is touched on the window thread only.
namespace tolvane {

// The lock: set by TAuxuliary::lockProgram, cleared by a successful unlock.
extern bool ProgramLocked;
// Set by the send-message window when it closes; from then on showing the main
// window runs no start-up sequence.
extern bool ReturnFromSendMessage;

// The category selected in the main window's categories list.
extern std::string CurrentCategoryName;
extern std::int32_t CurrentCategoryId;
// The contact last chosen for viewing or removal.
extern std::int32_t CurrentContactId;
// "New" or "Update": the mode of the editing window about to be shown.
extern std::string FormAction;

// Sort state of the main window's contacts list: column index (-1 before the
// first header click) and direction.
extern int SortColumn;
extern bool SortAscending;
// The check-all toggle of the contacts list.
extern bool AllChecked;

inline constexpr const char* kFormActionNew = "New";
inline constexpr const char* kFormActionUpdate = "Update";

// Puts every value above back to its value at program start. The program
// itself never needs this; a test that builds a fresh main window does.
void resetProgramState();

}  // namespace tolvane
