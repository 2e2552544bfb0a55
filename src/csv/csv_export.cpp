/*
 * Writes chosen contacts to a CSV file in the fixed layout. An export first refuses the program's
 * own files as a target, then loads all contacts and drops those the filter rejects, and only then
 * opens the output. Rows pass through the CSV writer into the file writer, and the final commit
 * puts the file in place.
 */
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>

#include "common/atomic_file.h"
#include "csv/csv_exchange.h"
#include "csv/csv_writer.h"
#include "store/contact_store.h"

namespace tolvane {
namespace {

// Copies the selection's lists into hash sets, so each contact costs a few lookups however long
// the lists are, and duplicate entries make no difference.
class ExportFilter {
public:
  explicit ExportFilter(const ExportSelection& selection)
      : m_choice(selection.choice),
        m_categoryNames(selection.categoryNames.begin(), selection.categoryNames.end()),
        m_contactIds(selection.contactIds.begin(), selection.contactIds.end()) {}

  bool selects(const Contact& contact) const {
    switch (m_choice) {
      case ExportChoice::AllContacts:
        return true;
      case ExportChoice::ContactsOfCategories:
        return std::any_of(contact.categories().begin(), contact.categories().end(),
                           [this](const Category& category) { return m_categoryNames.contains(category.name()); });
      case ExportChoice::CheckedContacts:
        return m_contactIds.contains(contact.id());
    }
    // Reached only if the choice holds a value outside the enumeration; such a choice selects
    // nothing.
    return false;
  }

private:
  ExportChoice m_choice;
  std::unordered_set<std::string> m_categoryNames;
  std::unordered_set<std::int32_t> m_contactIds;
};

// A contact without categories (only an import makes one) gets an empty cell.
const std::string& joinCategoryNames(const Contact& contact, std::string& joined) {
  // The caller's buffer is reused from row to row, so the returned reference holds this contact's
  // names only until the next call.
  joined.clear();
  bool first = true;
  for (const Category& category : contact.categories()) {
    // The separator goes before every name but the first: "General" and "Work" give
    // "General#Work".
    if (!first) joined.push_back(kCategoryNameSeparator);
    first = false;
    joined += category.name();
  }
  return joined;
}

}  // namespace

// The program's own files are no export target: a CSV file over them would
// lose the settings (and with them the database key) or the store.
void refuseProgramFile(const std::string& fileName, const std::vector<std::string>& ownFiles) {
  std::error_code error;
  for (const std::string& own : ownFiles) {
    // With an error code the comparison returns false instead of throwing, so a target that does
    // not exist yet passes. It compares the files themselves, so another path or a link to the
    // same file is caught too.
    if (std::filesystem::equivalent(fileName, own, error)) {
      throw std::invalid_argument("The contacts cannot be exported to " + fileName + ": it is Tolvane's own file " +
                                  std::filesystem::path(own).filename().string() + ". Please choose another file.");
    }
  }
}

std::vector<Contact> selectContactsForExport(ContactStore& store, const ExportSelection& selection) {
  if (!store.isConnected()) {
    throw std::runtime_error("The contacts cannot be exported since you are not connected with a database");
  }
  std::vector<Contact> contacts = store.allContacts();
  const ExportFilter filter(selection);
  // Erasing keeps the order of the remaining contacts, which is the store order promised to
  // callers.
  std::erase_if(contacts, [&filter](const Contact& contact) { return !filter.selects(contact); });
  return contacts;
}

void exportContactsToCsv(ContactStore& store, const std::string& fileName, const ExportSelection& selection,
                         const std::vector<std::string>& ownFiles) {
  refuseProgramFile(fileName, ownFiles);
  // Selecting before the writer is created means a disconnected store throws before any output is
  // begun.
  const std::vector<Contact> contacts = selectContactsForExport(store, selection);

  AtomicFileWriter file(fileName);
  CsvWriter writer([&file](std::string_view bytes) { file.write(bytes); });
  writer.writeRow(kCsvHeader);
  std::string categoryNames;
  for (const Contact& contact : contacts) {
    for (const std::string& text : contact.texts()) writer.writeCell(text);
    writer.writeCell(joinCategoryNames(contact, categoryNames));
    writer.endRow();
  }
  // Must stay last: an exception in the loop skips it, and the target is then not replaced.
  file.commit();
}

}  // namespace tolvane
