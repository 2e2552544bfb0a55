/*
 * Looks up contacts by a text, optionally within one field or one category, and prints them sorted
 * by name. An unknown field name is refused from the arguments alone, while a category name can
 * only be resolved in execute, where the contact store is at hand.
 */
#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/contact_fields.h"
#include "cli/exit_codes.h"

namespace tolvane::cli {
namespace {

class SearchCommand final : public Command {
public:
  const char* name() const override { return "search"; }
  const char* summary() const override {
    return "List the contacts with a text in any field, letter case and accents aside (% and _ are wildcards).";
  }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("The text to look for."));
    parser.addOption({QStringLiteral("by"), QStringLiteral("Search this field only (every field by default)."),
                      QStringLiteral("field")});
    parser.addOption({QStringLiteral("category"),
                      QStringLiteral("Search the contacts of this category only (every category by default)."),
                      QStringLiteral("name")});
    addOutputOptions(parser);
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 1, 1, "TEXT to search for");
    checkOutputOptions(arguments);
    // execute assigns the result of fieldNamed without testing it, so an unknown name has to be
    // stopped here.
    if (arguments.isSet(QStringLiteral("by")) && !fieldNamed(optionValue(arguments, "by"))) {
      throw UsageError("Unknown field '" + optionValue(arguments, "by") + "' for --by");
    }
  }
  int execute(CommandContext& context) override {
    ContactStore& store = context.session.store();
    // The two filters start as nullopt, which leaves the search open to every field and every
    // category; each option given fills in one of them.
    ContactSearch search{positionals(context.arguments).front(), std::nullopt, std::nullopt};
    if (context.arguments.isSet(QStringLiteral("category"))) {
      search.categoryId = requireCategory(store, optionValue(context.arguments, "category")).id();
    }
    if (context.arguments.isSet(QStringLiteral("by"))) search.field = fieldNamed(optionValue(context.arguments, "by"));
    // A refused search text throws, and its message becomes the one line on standard error.
    std::vector<Contact> contacts = store.findContacts(search);
    sortByName(contacts);
    writeContactList(context.out, context.arguments, contacts);
    // The code does not depend on how many contacts matched: an empty result also ends in
    // kExitDone.
    return kExitDone;
  }
};

}  // namespace

std::unique_ptr<Command> makeSearchCommand() { return std::make_unique<SearchCommand>(); }

}  // namespace tolvane::cli
