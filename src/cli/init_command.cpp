#include "build_settings.h"
#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/new_password.h"
#include "common/secure.h"

namespace tolvane::cli {
namespace {

class InitCommand final : public Command {
public:
  ~InitCommand() override { wipe(m_password); }

  const char* name() const override { return "init"; }
  const char* summary() const override { return "Make a new data folder with a new program password."; }
  CommandNeeds needs() const override { return CommandNeeds::NewDataFolder; }
  void describe(QCommandLineParser&) const override {}
  void checkArguments(const QCommandLineParser& arguments) const override { expectPositionals(arguments, 0, 0, ""); }
  void readInputs(PasswordSource& passwords) override { m_password = readNewPassword(passwords); }

  int execute(CommandContext& context) override {
    Session& session = context.session;
    try {
      session.changeProgramPassword(std::string(build::DefaultProgramPassword), m_password);
    } catch (const SettingsFileError& error) {
      tellError(error);
      throw CommandFailure("The program password could not be set: the settings file could not be written");
    }
    session.setProgramPassword(m_password);
    context.out << "Made a new Tolvane data folder in " << session.dataFolder().string() << "\n";
    return kExitDone;
  }

private:
  std::string m_password;
};

}  // namespace

std::unique_ptr<Command> makeInitCommand() { return std::make_unique<InitCommand>(); }

}  // namespace tolvane::cli
