/*
 * Implements the add, edit and rm commands; code elsewhere gets them only through the three
 * factory functions at the end. Each command rejects bad arguments in checkArguments, without
 * touching the store, and parses them again in execute. checkArguments has to run first, because
 * edit takes the first positional in execute without testing that there is one.
 */
#include <iostream>

#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/contact_options.h"
#include "cli/exit_codes.h"

namespace tolvane::cli {
namespace {

class AddCommand final : public Command {
public:
  const char* name() const override { return "add"; }
  const char* summary() const override { return "Add a contact; prints its id."; }
  void describe(QCommandLineParser& parser) const override { addContactOptions(parser); }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 0, 0, "");
    if (!arguments.isSet(QStringLiteral("name"))) throw UsageError("add needs --name");
  }
  int execute(CommandContext& context) override {
    ContactStore& store = context.session.store();
    ContactTexts texts;
    applyFieldOptions(context.arguments, texts);
    // What chosenCategories has to say goes to the error stream, so it does not mix with the id
    // written to context.out.
    const std::vector<std::string> categories = chosenCategories(store, context.arguments, std::cerr);
    // A new contact has no id yet, so 0 is passed, and the id printed is the one saveContact
    // returns.
    context.out << store.saveContact(EditMode::Create, 0, texts, categories).id << "\n";
    return kExitDone;
  }
};

class EditCommand final : public Command {
public:
  const char* name() const override { return "edit"; }
  const char* summary() const override {
    return "Change fields (and with --category the categories) of a contact; prints its id, which may change.";
  }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("The contact's id."));
    addContactOptions(parser);
  }
  // The id is parsed here for its check alone and the result dropped; execute parses it again for
  // use.
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 1, 1, "contact ID");
    (void)parseId(positionals(arguments).front());
    if (!anyFieldGiven(arguments) && !arguments.isSet(QStringLiteral("category"))) {
      throw UsageError("edit needs at least one field option, such as --email ADDRESS");
    }
  }
  int execute(CommandContext& context) override {
    ContactStore& store = context.session.store();
    const Contact stored = requireContact(store, parseId(positionals(context.arguments).front()));
    // Starts from the stored texts, so the options replace only the fields they name: "edit 7
    // --email ADDRESS" leaves the name and surname of contact 7 as they were.
    ContactTexts texts = stored.texts();
    applyFieldOptions(context.arguments, texts);
    std::vector<std::string> categories;
    if (context.arguments.isSet(QStringLiteral("category"))) {
      categories = chosenCategories(store, context.arguments, std::cerr);
    } else {
      // saveContact takes a full list of categories, so without --category the stored names are
      // passed back; otherwise it would be given an empty list.
      for (const Category& category : stored.categories()) categories.push_back(category.name());
    }
    context.out << store.saveContact(EditMode::Update, stored.id(), texts, categories).id << "\n";
    return kExitDone;
  }
};

class RemoveCommand final : public Command {
public:
  const char* name() const override { return "rm"; }
  const char* summary() const override { return "Remove contacts, all or none."; }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("The ids of the contacts."),
                                 QStringLiteral("ID..."));
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    // Converting -1 to size_t gives its largest value, which here means no upper limit on the
    // number of ids.
    expectPositionals(arguments, 1, static_cast<std::size_t>(-1), "contact ID");
    (void)parseIds(positionals(arguments));
  }
  int execute(CommandContext& context) override {
    ContactStore& store = context.session.store();
    const std::vector<std::int32_t> ids = parseIds(positionals(context.arguments));
    // Every id is looked up before anything is removed. With "rm 3 99" and no contact 99, the
    // command ends here and contact 3 is still stored.
    for (const std::int32_t id : ids) (void)requireContact(store, id);
    store.removeContacts(ids);
    return kExitDone;
  }
};

}  // namespace

std::unique_ptr<Command> makeAddCommand() { return std::make_unique<AddCommand>(); }
std::unique_ptr<Command> makeEditCommand() { return std::make_unique<EditCommand>(); }
std::unique_ptr<Command> makeRemoveCommand() { return std::make_unique<RemoveCommand>(); }

}  // namespace tolvane::cli
