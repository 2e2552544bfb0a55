/*
 * Looks up one contact by its id or its name and writes it to the command's output. Text made of
 * digits alone is taken as an id and other text as a name, both when the arguments are checked and
 * when the command runs. The table format without --fields gives the detailed view; other cases go
 * through the list output, as a list of one. A name that fits nobody or several contacts ends in a
 * CommandFailure.
 */
#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/contact_output.h"
#include "cli/exit_codes.h"

namespace tolvane::cli {
namespace {

class ShowCommand final : public Command {
public:
  const char* name() const override { return "show"; }
  const char* summary() const override { return "Show every field of a contact, given by its id or its name."; }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(
        QStringLiteral("CONTACT"),
        QStringLiteral("The contact's id, or its name, surname or both (\"Ann Lee\"), letter case aside."));
    addOutputOptions(parser);
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 1, 1, "contact ID or name");
    const std::string contact = positionals(arguments).front();
    // The parsed value is dropped here; execute parses the same text again in findContact.
    if (isId(contact)) (void)parseId(contact);
    checkOutputOptions(arguments);
  }
  int execute(CommandContext& context) override {
    const Contact contact = findContact(context.session.store(), positionals(context.arguments).front());
    const bool table = parseFormat(optionValue(context.arguments, "format")) == OutputFormat::Table;
    if (table && !context.arguments.isSet(QStringLiteral("fields"))) {
      writeDetails(context.out, contact);
    } else {
      writeContactList(context.out, context.arguments, {contact});
    }
    return kExitDone;
  }

private:
  // "42" is an id, "42a" and "-1" are names. The empty text needs its own test, since all_of
  // accepts an empty range. The unsigned char parameter keeps bytes of UTF-8 names from reaching
  // std::isdigit as negative values, for which it is undefined.
  static bool isId(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  }

  // A name that fits several contacts lists them on standard error, above
  // the line that says so, for the user to pick one by its id.
  static Contact findContact(ContactStore& store, const std::string& text) {
    if (isId(text)) return requireContact(store, parseId(text));
    std::vector<Contact> contacts = store.contactsNamed(text);
    if (contacts.empty()) throw CommandFailure("No contact is named '" + text + "'.");
    if (contacts.size() > 1) {
      sortByName(contacts);
      writeTable(std::cerr, contacts,
                 {true,
                  {ContactField::Name, ContactField::Surname, ContactField::Email, ContactField::MobileTelephone},
                  false},
                 0);
      throw CommandFailure(std::to_string(contacts.size()) + " contacts are named '" + text +
                           "'; show one of them by its id.");
    }
    // One contact is left at this point. It is an element of the vector and not a local variable,
    // so without the move it would be copied.
    return std::move(contacts.front());
  }
};

}  // namespace

std::unique_ptr<Command> makeShowCommand() { return std::make_unique<ShowCommand>(); }

}  // namespace tolvane::cli
