#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>

#include "common/atomic_file.h"
#include "csv/csv_exchange.h"
#include "csv/csv_writer.h"
#include "settings/settings_store.h"
#include "store/contact.h"
#include "store/sqlite_db.h"
#include "store/store_opening.h"

namespace tolvane {
namespace {

class ExportFilter {
public:
  explicit ExportFilter(const ExportSelection& selection)
      : choice_(selection.choice),
        categoryNames_(selection.categoryNames.begin(), selection.categoryNames.end()),
        contactIds_(selection.contactIds.begin(), selection.contactIds.end()) {}

  bool Selects(const TContact& contact) const {
    switch (choice_) {
      case ExportChoice::AllContacts:
        return true;
      case ExportChoice::ContactsOfCategories:
        return std::any_of(contact.Categories().begin(), contact.Categories().end(),
                           [this](const TCategory& category) { return categoryNames_.contains(category.Name()); });
      case ExportChoice::CheckedContacts:
        return contactIds_.contains(contact.Id());
    }
    return false;
  }

private:
  ExportChoice choice_;
  std::unordered_set<std::string> categoryNames_;
  std::unordered_set<std::int32_t> contactIds_;
};

// A contact without categories (only an import makes one) gets an empty cell.
const std::string& JoinCategoryNames(const TContact& contact, std::string& joined) {
  joined.clear();
  bool first = true;
  for (const TCategory& category : contact.Categories()) {
    if (!first) joined.push_back(kCategoryNameSeparator);
    first = false;
    joined += category.Name();
  }
  return joined;
}

// The program's own files are no export target: a CSV file over them would
// lose the settings (and with them the database key) or the store.
void RefuseProgramFile(const std::string& fileName) {
  std::error_code error;
  for (const char* own : {kSettingsFileName, kDatabaseFileName}) {
    if (std::filesystem::equivalent(fileName, own, error)) {
      throw std::invalid_argument("The contacts cannot be exported to " + fileName + ": it is Tolvane's own file " +
                                  own + ". Please choose another file.");
    }
  }
}

}  // namespace

namespace TAuxuliary {

void ExportContactsToCsv(const std::string& fileName, const ExportSelection& selection) {
  RefuseProgramFile(fileName);
  if (!TSqliteDB::IsConnected()) {
    throw std::runtime_error("The contacts cannot be exported since you are not connected with a database");
  }
  const std::vector<TContact> contacts = TContact::GetAllContacts();
  const ExportFilter filter(selection);

  AtomicFileWriter file(fileName);
  CsvWriter writer([&file](std::string_view bytes) { file.Write(bytes); });
  writer.WriteRow(kCsvHeader);
  std::string categoryNames;
  for (const TContact& contact : contacts) {
    if (!filter.Selects(contact)) continue;
    for (const std::string& text : contact.texts()) writer.WriteCell(text);
    writer.WriteCell(JoinCategoryNames(contact, categoryNames));
    writer.EndRow();
  }
  file.Commit();
}

}  // namespace TAuxuliary
}  // namespace tolvane
