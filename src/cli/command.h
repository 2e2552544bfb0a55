#pragma once

#include <QCommandLineParser>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/password_source.h"
#include "cli/terminal_ui.h"
#include "session/session.h"

namespace tolvane::cli {

// What a command needs opened before it runs.
enum class CommandNeeds {
  NewDataFolder,  // a folder without Tolvane's data, made for it
  Settings,       // the settings, unlocked with the program password
  Store,          // the settings and the contact store
};

// What a running command works with.
struct CommandContext {
  Session& session;
  PasswordSource& passwords;
  TerminalUi& ui;
  const QCommandLineParser& arguments;
  std::ostream& out;
};

// One command of tolvane-cli: its name, its options and what it does.
class Command {
public:
  virtual ~Command() = default;

  virtual const char* name() const = 0;
  virtual const char* summary() const = 0;
  virtual CommandNeeds needs() const { return CommandNeeds::Store; }
  // Adds the options and the positional arguments to `parser`.
  virtual void describe(QCommandLineParser& parser) const = 0;
  // Throws UsageError for arguments the command cannot take; runs before
  // anything is read or opened.
  virtual void checkArguments(const QCommandLineParser& arguments) const = 0;
  // Reads what the command needs before the data folder is touched.
  virtual void readInputs(PasswordSource&) {}
  // The password a new data folder is made under (NewDataFolder only).
  virtual std::string_view newProgramPassword() const { return {}; }
  // Returns the exit code; throws CommandFailure with the one line that says
  // why it failed.
  virtual int execute(CommandContext& context) = 0;
};

std::vector<std::unique_ptr<Command>> makeCommands();

std::unique_ptr<Command> makeInitCommand();
std::unique_ptr<Command> makeSettingsCommand();
std::unique_ptr<Command> makeListCommand();
std::unique_ptr<Command> makeSearchCommand();
std::unique_ptr<Command> makeShowCommand();
std::unique_ptr<Command> makeAddCommand();
std::unique_ptr<Command> makeEditCommand();
std::unique_ptr<Command> makeRemoveCommand();
std::unique_ptr<Command> makeCategoriesCommand();
std::unique_ptr<Command> makeCategoryCommand();
std::unique_ptr<Command> makeImportCommand();
std::unique_ptr<Command> makeExportCommand();
std::unique_ptr<Command> makePasswdCommand();
std::unique_ptr<Command> makeSendEmailCommand();
std::unique_ptr<Command> makeSendSmsCommand();
std::unique_ptr<Command> makeSendsCommand();
std::unique_ptr<Command> makeResumeCommand();
std::unique_ptr<Command> makeSyncCommand();

}  // namespace tolvane::cli
