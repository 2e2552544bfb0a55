/*
 * Turns parsed command-line arguments into the values commands work with, and fetches, sorts and
 * writes contacts for them. Text is converted between Qt's strings and UTF-8 std::string at this
 * border. Input that cannot be read throws UsageError, and a name or id the store lacks throws
 * CommandFailure, so a caller gets a usable value or none. The output options are registered,
 * checked and read back under the same literal names, which have to change together.
 */
#include "cli/command_support.h"

#include <algorithm>
#include <charconv>

#include "cli/contact_output.h"
#include "cli/exit_codes.h"
#include "common/contacts_sort.h"

namespace tolvane::cli {

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The size is passed along, so the text is not cut at an embedded null character.
QString toQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string optionValue(const QCommandLineParser& arguments, const char* name) {
  return utf8(arguments.value(QString::fromLatin1(name)));
}

std::vector<std::string> optionValues(const QCommandLineParser& arguments, const char* name) {
  std::vector<std::string> values;
  for (const QString& value : arguments.values(QString::fromLatin1(name))) values.push_back(utf8(value));
  return values;
}

std::vector<std::string> positionals(const QCommandLineParser& arguments) {
  std::vector<std::string> values;
  for (const QString& value : arguments.positionalArguments()) values.push_back(utf8(value));
  return values;
}

void expectPositionals(const QCommandLineParser& arguments, std::size_t least, std::size_t most, const char* what) {
  const auto count = static_cast<std::size_t>(arguments.positionalArguments().size());
  if (count < least) throw UsageError(std::string("Missing ") + what);
  if (count > most) {
    // Positions count from 0, so index `most` is the first value too many: with most 2 and three
    // values, at(2) is the third.
    throw UsageError("Unexpected argument '" + utf8(arguments.positionalArguments().at(static_cast<qsizetype>(most))) +
                     "'");
  }
}

std::int32_t parseId(const std::string& text) {
  std::int32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // from_chars stops quietly at the first character it cannot use, so "12a" would pass as 12
  // without the test of `end`. It skips no spaces and takes no plus sign, and a number past the
  // 32-bit range, such as 2147483648, comes back as an error.
  if (error != std::errc() || end != text.data() + text.size() || id <= 0) {
    throw UsageError("'" + text + "' is no contact id (a number from 1 up)");
  }
  return id;
}

std::vector<std::int32_t> parseIds(const std::vector<std::string>& texts) {
  std::vector<std::int32_t> ids;
  for (const std::string& text : texts) {
    std::size_t start = 0;
    // Each round takes the piece up to the next comma, or to the end when none is left: "4,17"
    // gives 4, then 17. Empty pieces reach parseId and are refused, so "4,,17", "4," and an empty
    // text all throw.
    for (;;) {
      const std::size_t comma = text.find(',', start);
      ids.push_back(parseId(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return ids;
}

Category requireCategory(ContactStore& store, const std::string& name) {
  std::optional<Category> category = store.categoryByName(name);
  if (!category) {
    throw CommandFailure(categoryOutcomeMessage(CategoryOutcome::NotFound, CategoryAction::Remove, name));
  }
  return *category;
}

Contact requireContact(ContactStore& store, std::int32_t id) {
  std::optional<Contact> contact = store.contactById(id);
  if (!contact) throw CommandFailure("No contact has the id " + std::to_string(id) + ".");
  // The move is needed to avoid a copy: a returned local is moved by itself, but the contact
  // inside an optional is not.
  return std::move(*contact);
}

std::vector<Contact> selectContacts(ContactStore& store, const std::string& categoryName,
                                    const std::vector<std::int32_t>& ids) {
  // Ids win over a category name given with them. The contacts come in the order of the ids, and a
  // repeated id yields its contact again: 3,1,3 gives three entries. One unknown id fails the
  // whole selection.
  if (!ids.empty()) {
    std::vector<Contact> contacts;
    contacts.reserve(ids.size());
    for (const std::int32_t id : ids) contacts.push_back(requireContact(store, id));
    return contacts;
  }
  if (!categoryName.empty()) return store.contactsOfCategory(requireCategory(store, categoryName).id());
  return store.allContacts();
}

void sortByName(std::vector<Contact>& contacts) {
  std::stable_sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) {
    return compareContactTexts(a.name(), b.name(), true) < 0;
  });
}

void addSelectionOptions(QCommandLineParser& parser, const char* verb) {
  // The verb opens the help sentence, so it should be capitalised: "Export" gives "Export the
  // contacts of this category."
  parser.addOption({QStringLiteral("category"), QStringLiteral("%1 the contacts of this category.").arg(verb),
                    QStringLiteral("name")});
  parser.addOption({QStringLiteral("ids"), QStringLiteral("%1 the contacts with these ids (1,2,3).").arg(verb),
                    QStringLiteral("ids")});
}

void addOutputOptions(QCommandLineParser& parser) {
  // The default makes optionValue return "table" when the option is left out, so parseFormat needs
  // no case for an absent one.
  parser.addOption({QStringLiteral("format"), QStringLiteral("table (the default), csv or json."),
                    QStringLiteral("format"), QStringLiteral("table")});
  parser.addOption({QStringLiteral("fields"),
                    QStringLiteral("The columns of a table or the keys of JSON, such as id,name,email "
                                   "(every field name, id and categories)."),
                    QStringLiteral("list")});
}

void checkOutputOptions(const QCommandLineParser& arguments) {
  // Parsed even without --fields, so that an unknown format is refused here. The columns below are
  // likewise parsed only for the error they may throw.
  const OutputFormat format = parseFormat(optionValue(arguments, "format"));
  if (arguments.isSet(QStringLiteral("fields"))) {
    if (format == OutputFormat::Csv)
      throw UsageError("--fields does not go with --format csv, whose columns are fixed");
    (void)parseColumns(optionValue(arguments, "fields"));
  }
}

void writeContactList(std::ostream& out, const QCommandLineParser& arguments, const std::vector<Contact>& contacts) {
  const OutputFormat format = parseFormat(optionValue(arguments, "format"));
  // For CSV the columns chosen here have no effect, as writeContacts does not hand them to the CSV
  // writer.
  OutputColumns columns = format == OutputFormat::Json ? allColumns() : defaultTableColumns();
  if (arguments.isSet(QStringLiteral("fields"))) columns = parseColumns(optionValue(arguments, "fields"));
  writeContacts(out, contacts, format, columns);
}

}  // namespace tolvane::cli
