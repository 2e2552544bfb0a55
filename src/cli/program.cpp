/*
 * Takes the command line through to an exit code. Global options are read up to the command's
 * name, and the rest goes to a Qt parser that the command fills with its own options. After the
 * command line is accepted the data folder is checked or made, then locked, and a session is
 * unlocked or newly set up, its store opened where needed, and the command executed. Failures
 * travel as exceptions to runProgram, which turns them into a message and an exit code; a wrong
 * password and a folder in use are returned as codes directly.
 */
#include "cli/program.h"

#include <QCoreApplication>
#include <QDir>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>

#include "build_settings.h"
#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "common/secure.h"
#include "session/data_folder.h"
#include "session/data_folder_lock.h"
#include "store/database.h"

namespace tolvane::cli {
namespace {

// Ends with the "Commands:" heading because printGlobalHelp adds one line per command right after
// it.
constexpr const char* kGlobalHelp =
    "Usage: tolvane-cli [--data-dir DIR] [--password-stdin | --password-fd N] COMMAND [OPTIONS]\n"
    "\n"
    "Tolvane's contacts from a terminal and from scripts.\n"
    "\n"
    "Global options (before the command):\n"
    "  --data-dir DIR     Use the data folder DIR instead of $XDG_DATA_HOME/tolvane\n"
    "                     (~/.local/share/tolvane).\n"
    "  --password-stdin   Read the program password from the first line of standard\n"
    "                     input (and a password a command asks for from the next).\n"
    "  --password-fd N    Read them from the open file descriptor N instead.\n"
    "                     Without either, they are asked for on the terminal.\n"
    "  -h, --help         Print this help, or with a command that command's.\n"
    "  -v, --version      Print the version.\n"
    "\n"
    "Commands:\n";

// Printed at the end of both the global help and a command's help. The numbers are written out by
// hand and must be kept equal to the constants in exit_codes.h.
constexpr const char* kExitCodesHelp =
    "\n"
    "Exit codes: 0 done, 1 failed (one line on standard error says why), 2 usage,\n"
    "3 wrong password, 4 data folder in use by another Tolvane program.\n"
    "Run 'tolvane-cli COMMAND --help' for a command's options.\n";

// passwordFd is meaningful only when origin is not Terminal. commandIndex is the command's place
// in the full argument list, or -1 when none was given.
struct GlobalOptions {
  std::optional<QString> dataDir;
  PasswordSource::Origin origin = PasswordSource::Origin::Terminal;
  int passwordFd = -1;
  bool help = false;
  bool version = false;
  qsizetype commandIndex = -1;
};

// Accepts both "--data-dir=DIR" and "--data-dir DIR". In the second form it moves `i` on to the
// value, so the caller's loop does not read the value as the command. "--data-dir=" gives an empty
// value, not a missing one.
QString valueOf(const QStringList& arguments, qsizetype& i, const QString& option) {
  const QString& argument = arguments.at(i);
  const qsizetype equals = argument.indexOf(QLatin1Char('='));
  if (equals >= 0) return argument.mid(equals + 1);
  if (i + 1 >= arguments.size()) throw UsageError("Missing value for " + utf8(option));
  return arguments.at(++i);
}

// Reading starts at 1, past the program's name, and stops at the first argument without a leading
// dash that is not an option's value. In "tolvane-cli --data-dir d list --category Work"
// commandIndex is 3, and --category is left for the command's own parser.
GlobalOptions readGlobalOptions(const QStringList& arguments) {
  GlobalOptions options;
  bool passwordOptionSeen = false;
  auto takePasswordOption = [&passwordOptionSeen](const char* name) {
    if (passwordOptionSeen)
      throw UsageError(std::string("Give only one of --password-stdin and --password-fd (") + name + ")");
    passwordOptionSeen = true;
  };
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    const QString option = argument.section(QLatin1Char('='), 0, 0);
    if (!argument.startsWith(QLatin1Char('-'))) {
      options.commandIndex = i;
      break;
    }
    if (option == QLatin1String("--data-dir")) {
      options.dataDir = valueOf(arguments, i, option);
      // An empty name would otherwise be resolved to the current directory.
      if (options.dataDir->isEmpty()) throw UsageError("--data-dir needs a folder name");
    } else if (argument == QLatin1String("--password-stdin")) {
      takePasswordOption("--password-stdin");
      options.origin = PasswordSource::Origin::StandardInput;
      options.passwordFd = 0;
    } else if (option == QLatin1String("--password-fd")) {
      takePasswordOption("--password-fd");
      const std::string text = utf8(valueOf(arguments, i, option));
      int fd = -1;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
      // The whole text must be one number of at least 0: "3" passes, while "3x" stops before its
      // end, "-1" is negative and "" holds no number.
      if (error != std::errc() || end != text.data() + text.size() || fd < 0) {
        throw UsageError("--password-fd needs the number of an open file descriptor, not '" + text + "'");
      }
      options.origin = PasswordSource::Origin::FileDescriptor;
      options.passwordFd = fd;
    } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
      options.help = true;
    } else if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
      options.version = true;
    } else {
      throw UsageError("Unknown global option '" + utf8(argument) + "'");
    }
  }
  return options;
}

void printGlobalHelp(const std::vector<std::unique_ptr<Command>>& commands) {
  std::string help = kGlobalHelp;
  for (const auto& command : commands) {
    std::string line = std::string("  ") + command->name();
    // Pads to 15 characters so the summaries line up, with at least one space after a long name: "
    // import" is 8 characters and grows to 15.
    line.resize(std::max<std::size_t>(line.size() + 1, 15), ' ');
    help += line + command->summary() + "\n";
  }
  help += kExitCodesHelp;
  std::fputs(help.c_str(), stdout);
}

QString commandHelp(const Command& command, const QCommandLineParser& parser) {
  QString help = parser.helpText();
  // Qt's first line names the program by its path, without the global options and the command.
  const qsizetype lineEnd = help.indexOf(QLatin1Char('\n'));
  QString usage = help.left(lineEnd);
  // Keeps what follows "[options]" in Qt's line, which is the positional arguments; 9 is the
  // length of "[options]". For import that leaves " FILE" after the new beginning. The option is
  // always present, because run adds the help option to every parser.
  usage = QStringLiteral("Usage: tolvane-cli [global options] %1 [options]").arg(QString::fromLatin1(command.name())) +
          usage.mid(usage.indexOf(QStringLiteral("[options]")) + 9);
  return usage + help.mid(lineEnd) + QString::fromLatin1(kExitCodesHelp);
}

std::filesystem::path chosenDataFolder(const GlobalOptions& options) {
  if (!options.dataDir) return defaultDataFolder();
  // A relative folder is resolved against the current directory, so messages show the full path.
  return std::filesystem::path(QDir(*options.dataDir).absolutePath().toStdString());
}

std::string quoted(const std::filesystem::path& folder) { return "\"" + folder.string() + "\""; }

// The folder made or checked for the command, before any of its files is read.
void readyDataFolder(const Command& command, const std::filesystem::path& folder) {
  if (command.needs() == CommandNeeds::NewDataFolder) {
    // What it holds is judged under the folder's lock, with the new password.
    makeDataFolder(folder);
    return;
  }
  std::error_code ignored;
  // Checked before the lock and the password prompt, so a mistyped folder is reported at once and
  // no password is asked for it. An error from the file system counts as no data.
  if (!std::filesystem::exists(folder / kSettingsFileName, ignored)) {
    throw CommandFailure("There is no Tolvane data in " + quoted(folder) +
                         "; make it with 'tolvane-cli init' or by starting Tolvane");
  }
}

// Sets up the settings of init's new folder under the password it was given.
void startNewDataFolder(Session& session, const Command& command) {
  if (session.startNewDataFolder(command.newProgramPassword()) == NewDataFolderStart::HoldsData) {
    throw CommandFailure("The data folder " + quoted(session.dataFolder()) +
                         " already holds Tolvane's data; init makes new ones only");
  }
}

// A missing store is made only where the settings hold no key of an earlier
// one; anything else is left for the window program, which can ask.
void openStore(Session& session) {
  std::error_code ignored;
  // Refuses when the settings hold a key but neither the database nor the new database is there:
  // opening would start an empty store in place of contacts that may just have been moved.
  if (!session.databaseKey().empty() && !std::filesystem::exists(session.databasePath(), ignored) &&
      !std::filesystem::exists(session.newDatabasePath(), ignored)) {
    throw CommandFailure("The contact database (data.db) is missing from " + quoted(session.dataFolder()) +
                         ". If it was only moved, put it back.");
  }
  const StoreOpened opened = session.openStore(StoreOpening::FirstShow);
  // Notices are told before the result is judged, so they also appear when opening failed and can
  // explain it.
  for (const Notice& notice : opened.notices) tellError(notice.text);
  if (!opened) throw CommandFailure("The contact database cannot be opened");
}

// Unlocks the session with the program password; false when it does not fit.
bool unlock(Session& session, PasswordSource& passwords) {
  std::string password = passwords.readSecret("Password for " + session.dataFolder().string() + ": ");
  // Wipes the typed password on each way out, including the exceptions below.
  const WipeOnExit wipePassword(password);
  if (!session.checkProgramPassword(password)) return false;
  session.setProgramPassword(password);
  // The password already fits here, so a value that cannot be read is a failure of the settings
  // and ends with exit code 1, not as a wrong password.
  try {
    session.loadSettings(password);
  } catch (const SettingsValueError& error) {
    throw CommandFailure(std::string("The settings cannot be read: ") + error.what());
  }
  return true;
}

int runCommand(Command& command, const QCommandLineParser& arguments, const std::filesystem::path& folder,
               PasswordSource& passwords, TerminalUi& ui) {
  Session session(folder);
  if (command.needs() == CommandNeeds::NewDataFolder) {
    startNewDataFolder(session, command);
  } else if (!unlock(session, passwords)) {
    tellError("Wrong password");
    return kExitWrongPassword;
  }
  // Commands that need just the settings run without the store, so a missing or damaged database
  // does not stop them.
  if (command.needs() != CommandNeeds::Settings) openStore(session);
  CommandContext context{session, passwords, ui, arguments, std::cout};
  const int exitCode = command.execute(context);
  // Output is buffered, so a full disk or a closed pipe may show up only at the flush. Without
  // this check a script would get the success code with part of the output lost.
  std::cout.flush();
  if (!std::cout) throw CommandFailure("The output could not be written");
  return exitCode;
}

// Checks run from cheap to costly: first the command line, then the secrets a command needs, then
// the folder, and last the lock and the session.
int run(const QStringList& arguments, TerminalUi& ui) {
  const std::vector<std::unique_ptr<Command>> commands = makeCommands();
  const GlobalOptions options = readGlobalOptions(arguments);
  // Needs no command and wins over --help, but the other global options have been read by now, so
  // a wrong one among them still fails.
  if (options.version) {
    std::printf("tolvane-cli %s\n", build::Version.data());
    return kExitDone;
  }
  if (options.commandIndex < 0) {
    if (options.help) {
      printGlobalHelp(commands);
      return kExitDone;
    }
    throw UsageError("Missing command");
  }
  const QString& name = arguments.at(options.commandIndex);
  const auto found = std::find_if(commands.begin(), commands.end(),
                                  [&name](const auto& command) { return name == QLatin1String(command->name()); });
  if (found == commands.end()) throw UsageError("Unknown command '" + utf8(name) + "'");
  Command& command = **found;

  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(command.summary()));
  const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Print this command's options."));
  parser.addOption(helpOption);
  command.describe(parser);
  // parse() takes the first element for the program's name and skips it, so one is put in front of
  // the command's own arguments.
  QStringList commandArguments{QStringLiteral("tolvane-cli")};
  commandArguments += arguments.mid(options.commandIndex + 1);
  if (!parser.parse(commandArguments)) throw UsageError(utf8(parser.errorText()));
  // Comes before checkArguments so that "import --help" works without a FILE. An option the parser
  // does not know has already failed above, even beside --help.
  if (options.help || parser.isSet(helpOption)) {
    std::fputs(utf8(commandHelp(command, parser)).c_str(), stdout);
    return kExitDone;
  }
  command.checkArguments(parser);

  PasswordSource passwords(options.origin, options.passwordFd);
  // Input is read before the folder is made or locked, so init creates nothing when its new
  // password is refused.
  command.readInputs(passwords);
  const std::filesystem::path folder = chosenDataFolder(options);
  readyDataFolder(command, folder);

  // Held until the command has ended: one program per data folder.
  DataFolderLock folderLock;
  switch (folderLock.acquire(folder)) {
    case FolderLockResult::Acquired:
      break;
    case FolderLockResult::InUse:
      tellError(alreadyRunningMessage(folder));
      return kExitFolderInUse;
    case FolderLockResult::Failed:
      throw CommandFailure(folderLock.failureText());
  }
  // The session lives inside this call and is gone before folderLock is destroyed, so its files
  // are no longer in use when another program can take the folder.
  return runCommand(command, parser, folder, passwords, ui);
}

}  // namespace

// The handlers go from special to general: UsageError is itself a std::exception and would lose
// its own exit code if that handler stood first. A CommandFailure has no handler of its own and
// ends in the last one with kExitFailed.
int runProgram(const QStringList& arguments) {
  TerminalUi ui;
  try {
    return run(arguments, ui);
  } catch (const UsageError& error) {
    tellError(std::string(error.what()) + "\nTry 'tolvane-cli --help'.");
    return kExitUsage;
  } catch (const SettingsFileError& error) {
    tellError(error);
    return kExitFailed;
  } catch (const std::exception& error) {
    tellError(error.what());
    return kExitFailed;
  }
}

}  // namespace tolvane::cli
