#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/contact_output.h"
#include "cli/exit_codes.h"

namespace tolvane::cli {
namespace {

class ShowCommand final : public Command {
public:
  const char* name() const override { return "show"; }
  const char* summary() const override { return "Show every field of a contact."; }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("The contact's id."));
    addOutputOptions(parser);
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 1, 1, "contact ID");
    (void)parseId(positionals(arguments).front());
    checkOutputOptions(arguments);
  }
  int execute(CommandContext& context) override {
    const Contact contact = requireContact(context.session.store(), parseId(positionals(context.arguments).front()));
    const bool table = parseFormat(optionValue(context.arguments, "format")) == OutputFormat::Table;
    if (table && !context.arguments.isSet(QStringLiteral("fields"))) {
      writeDetails(context.out, contact);
    } else {
      writeContactList(context.out, context.arguments, {contact});
    }
    return kExitDone;
  }
};

}  // namespace

std::unique_ptr<Command> makeShowCommand() { return std::make_unique<ShowCommand>(); }

}  // namespace tolvane::cli
