/*
 * Prints the contacts, or those of one category, in name order. The command itself only joins
 * shared helpers: one selects from the store, one sorts, and one writes in the format and columns
 * the output options ask for.
 */
#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"

namespace tolvane::cli {
namespace {

class ListCommand final : public Command {
public:
  const char* name() const override { return "list"; }
  const char* summary() const override { return "List the contacts, sorted by name."; }
  void describe(QCommandLineParser& parser) const override {
    parser.addOption(
        {QStringLiteral("category"), QStringLiteral("Only the contacts of this category."), QStringLiteral("name")});
    addOutputOptions(parser);
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 0, 0, "");
    checkOutputOptions(arguments);
  }
  int execute(CommandContext& context) override {
    std::vector<Contact> contacts =
        selectContacts(context.session.store(), optionValue(context.arguments, "category"), {});
    // Sorted here, after the selection, so the order does not depend on how selectContacts returns
    // the contacts.
    sortByName(contacts);
    writeContactList(context.out, context.arguments, contacts);
    return kExitDone;
  }
};

}  // namespace

std::unique_ptr<Command> makeListCommand() { return std::make_unique<ListCommand>(); }

}  // namespace tolvane::cli
