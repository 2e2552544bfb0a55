/*
 * Makes a new data folder through the hooks the program calls in order: the new password is read
 * first, then handed over for the settings, and execute has nothing left but to report the folder.
 */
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

  // A view into m_password, so it is valid while this command lives and the member is unchanged;
  // readInputs must have run first.
  std::string_view newProgramPassword() const override { return m_password; }

  // The settings were made under the new password and the store beside them
  // before this runs.
  int execute(CommandContext& context) override {
    const Session& session = context.session;
    context.out << "Made a new Tolvane data folder in " << session.dataFolder().string() << "\n";
    return kExitDone;
  }

private:
  // Kept from readInputs until the destructor wipes it, since the settings are made under it in
  // between.
  std::string m_password;
};

}  // namespace

std::unique_ptr<Command> makeInitCommand() { return std::make_unique<InitCommand>(); }

}  // namespace tolvane::cli
