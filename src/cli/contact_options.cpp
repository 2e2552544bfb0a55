#include "cli/contact_options.h"

#include <algorithm>

#include "cli/command_support.h"
#include "cli/contact_fields.h"
#include "cli/exit_codes.h"
#include "common/input_checks.h"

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
    if (!arguments.isSet(optionName(i))) continue;
    std::string text = utf8(arguments.value(optionName(i)));
    checkField(static_cast<ContactField>(i), text);
    texts[i] = std::move(text);
  }
}

std::vector<std::string> chosenCategories(ContactStore& store, const QCommandLineParser& arguments) {
  std::vector<std::string> names{requireCategory(store, kGeneralCategoryName).name()};
  for (const std::string& name : optionValues(arguments, "category")) {
    const std::string stored = requireCategory(store, name).name();
    if (std::find(names.begin(), names.end(), stored) == names.end()) names.push_back(stored);
  }
  return names;
}

}  // namespace tolvane::cli
