/*
 * Defines the options that describe a contact and applies them to its texts and categories. The
 * field options are made from kFieldNames, and the same index picks the option, its check and its
 * slot in the texts, so the table, the enum and the texts must share one order. Categories are
 * handled apart, since choosing them can write to the store.
 */
#include "cli/contact_options.h"

#include <algorithm>

#include "cli/command_support.h"
#include "cli/contact_fields.h"
#include "cli/exit_codes.h"
#include "common/input_checks.h"
#include "messaging/mail_text.h"

namespace tolvane::cli {
namespace {

QString optionName(std::size_t field) {
  return QString::fromLatin1(kFieldNames[field].data(), static_cast<qsizetype>(kFieldNames[field].size()));
}

// The field checks of the contact window, with its messages.
void checkField(ContactField field, const std::string& text) {
  switch (field) {
    case ContactField::Telephone:
      if (!isPhoneNumber(text)) throw CommandFailure(kTelephoneFieldMessage);
      break;
    case ContactField::MobileTelephone:
      if (!isPhoneNumber(text)) throw CommandFailure(kCellphoneFieldMessage);
      break;
    case ContactField::Zip:
      if (!isZipCode(text)) throw CommandFailure(kZipFieldMessage);
      break;
    case ContactField::Email:
      // The address check returns the first address it refuses, and the message quotes that one
      // rather than the whole text.
      if (const auto refused = messaging::firstRefusedAddress(text))
        throw CommandFailure("\"" + *refused + "\" is not an email address");
      break;
    default:
      break;
  }
}

}  // namespace

void addContactOptions(QCommandLineParser& parser) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    parser.addOption({optionName(i), QStringLiteral("The contact's %1.").arg(optionName(i)), QStringLiteral("text")});
  }
  parser.addOption({QStringLiteral("category"),
                    QStringLiteral("A category of the contact besides General; give it once per category."),
                    QStringLiteral("name")});
}

bool anyFieldGiven(const QCommandLineParser& arguments) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (arguments.isSet(optionName(i))) return true;
  }
  return false;
}

void applyFieldOptions(const QCommandLineParser& arguments, ContactTexts& texts) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    // A field whose option is absent keeps its text, which is what lets an edit change single
    // fields. An option given with an empty value counts as set.
    if (!arguments.isSet(optionName(i))) continue;
    std::string text = utf8(arguments.value(optionName(i)));
    // Checked before it is stored, so a refused text never reaches `texts`; fields earlier in the
    // order have already been replaced by then.
    checkField(static_cast<ContactField>(i), text);
    texts[i] = std::move(text);
  }
}

std::vector<std::string> chosenCategories(ContactStore& store, const QCommandLineParser& arguments,
                                          std::ostream& notes) {
  const std::vector<std::string> given = optionValues(arguments, "category");
  // Every name is checked before any is made, so a refused one makes none.
  for (const std::string& name : given) {
    // A name of nothing but spaces and tabs counts as empty.
    if (name.find_first_not_of(" \t") == std::string::npos) throw UsageError("A category name cannot be empty");
    if (cleanCategoryName(name) != name) throw CommandFailure(kCategorySeparatorMessage);
  }
  std::vector<std::string> known;
  for (const Category& category : store.allCategories()) known.push_back(category.name());
  // General is looked up in the store, not assumed, so the call fails with CommandFailure if it is
  // absent.
  std::vector<std::string> names{requireCategory(store, kGeneralCategoryName).name()};
  for (const std::string& name : given) {
    // A name the store has in another letter case is that category, as the
    // store would refuse it as a new one.
    auto found = std::find(known.begin(), known.end(), name);
    // The exact spelling is tried first, so it wins over an earlier entry that differs only in
    // letter case.
    if (found == known.end()) {
      found = std::find_if(known.begin(), known.end(),
                           [&name](const std::string& other) { return sameNameIgnoringCase(other, name); });
    }
    if (found == known.end()) {
      const CategoryOutcome outcome = store.saveCategoryName(EditMode::Create, std::string(), name);
      if (outcome == CategoryOutcome::EmptyName) throw UsageError("A category name cannot be empty");
      if (outcome != CategoryOutcome::Done) {
        throw CommandFailure(categoryOutcomeMessage(outcome, CategoryAction::Add, name));
      }
      notes << "Category " << name << " created.\n";
      // The new name joins `known`, so a later --category with the same name in any letter case
      // finds it instead of creating it again. insert may move the vector's storage, hence the
      // iterator is taken from its result.
      found = known.insert(known.end(), name);
    }
    // Compares the stored spelling, so with "Work" in the store, "work" and "Work" together add it
    // once; "general" adds nothing after the first entry.
    if (std::find(names.begin(), names.end(), *found) == names.end()) names.push_back(*found);
  }
  return names;
}

}  // namespace tolvane::cli
