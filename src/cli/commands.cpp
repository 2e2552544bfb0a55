/*
 * Builds the full list of the program's commands, one new object each, owned by the caller through
 * the returned vector.
 */
#include "cli/command.h"

namespace tolvane::cli {

std::vector<std::unique_ptr<Command>> makeCommands() {
  // Filled one by one because a unique_ptr cannot be copied out of an initializer list. A new
  // command needs its make function declared in cli/command.h and a line here; without that line
  // it is missing from the list.
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(makeInitCommand());
  commands.push_back(makeListCommand());
  commands.push_back(makeSearchCommand());
  commands.push_back(makeShowCommand());
  commands.push_back(makeAddCommand());
  commands.push_back(makeEditCommand());
  commands.push_back(makeRemoveCommand());
  commands.push_back(makeCategoriesCommand());
  commands.push_back(makeCategoryCommand());
  commands.push_back(makeImportCommand());
  commands.push_back(makeExportCommand());
  commands.push_back(makeSettingsCommand());
  commands.push_back(makePasswdCommand());
  commands.push_back(makeSendEmailCommand());
  commands.push_back(makeSendSmsCommand());
  commands.push_back(makeSendsCommand());
  commands.push_back(makeResumeCommand());
  commands.push_back(makeSyncCommand());
  return commands;
}

}  // namespace tolvane::cli
