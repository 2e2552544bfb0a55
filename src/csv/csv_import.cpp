#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "common/user_interface.h"
#include "csv/csv_exchange.h"
#include "csv/csv_reader.h"
#include "csv/split_text.h"
#include "csv/utf8_check.h"
#include "store/category.h"
#include "store/contact.h"
#include "store/sqlite_db.h"

namespace tolvane {
namespace {

std::ifstream OpenForReading(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::system_error(errno, std::generic_category(), "Cannot open " + fileName);
  return in;
}

void Rewind(std::istream& in) {
  in.clear();
  in.seekg(0);
  if (!in) throw CsvReadError("The CSV file could not be read again from its start");
}

bool IsLayoutHeader(const CsvRow& row) {
  for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
    if (CsvCell(row, i) != kCsvHeader[i]) return false;
  }
  return true;
}

// Reads the whole file once so that a file that cannot be imported whole is
// refused before its first row is stored. Returns the message that refuses
// it; the stream is left at its start.
std::optional<std::string> FindFileFault(std::istream& in) {
  if (const std::optional<Utf8Fault> fault = FindInvalidUtf8(in)) {
    return "The imported CSV file is not UTF-8 text: line " + std::to_string(fault->line) + ", column " +
           std::to_string(fault->column) + " holds a byte that is not UTF-8. Nothing was imported.";
  }
  Rewind(in);
  CsvReader reader(in);
  reader.SkipByteOrderMark();
  CsvRow row;
  if (!reader.ReadRow(row) || !IsLayoutHeader(row)) return kCsvNotWellFormedMessage;
  // Only the last row can end inside quotes: an open quote takes in the rest.
  do {
    if (reader.RowEndedInsideQuotes()) {
      return "The imported CSV file has a quoted cell that is never closed, in the row starting at line " +
             std::to_string(reader.RowLine()) + ". Nothing was imported.";
    }
  } while (reader.ReadRow(row));
  Rewind(in);
  return std::nullopt;
}

// Finds the stored category for a name read from a file, creating it when the
// store has no category of that name in any letter case. A name that differs
// from a stored one only in letter case is that category, as it would be
// refused as a new name. Names seen before are answered from memory, so a
// large file costs one store query per distinct name.
class CategoryResolver {
public:
  CategoryResolver() : stored_(TCategory::GetAllCategories()) {}

  const TCategory& Resolve(const std::string& name) {
    if (auto known = resolved_.find(name); known != resolved_.end()) return known->second;
    const TCategory* match = FindStored(name);
    if (match == nullptr) match = &stored_.emplace_back(name, TAuxuliary::AddCategory(name));
    return resolved_.emplace(name, *match).first->second;
  }

private:
  const TCategory* FindStored(const std::string& name) const {
    for (const TCategory& category : stored_) {
      if (category.Name() == name) return &category;
    }
    for (const TCategory& category : stored_) {
      if (SameNameIgnoringCase(category.Name(), name)) return &category;
    }
    return nullptr;
  }

  std::vector<TCategory> stored_;
  std::unordered_map<std::string, TCategory> resolved_;
};

class RowStorer {
public:
  void Store(CsvRow& row) {
    // Categories are made before the contact and outside its savepoint: a
    // category that a failing row created stays, as one made by an earlier
    // row does.
    std::vector<TCategory> categories = CategoriesOf(CsvCell(row, kCsvCategoriesColumn));
    TContactTexts texts;
    for (std::size_t i = 0; i < kContactTextCount && i < row.size(); ++i) texts[i] = std::move(row[i]);

    // The insert is all or nothing: inside the import's transaction it is the
    // row's savepoint, so a failing row leaves no contact without its links.
    TAuxuliary::AddContact(std::move(texts), std::move(categories));
  }

private:
  std::vector<TCategory> CategoriesOf(const std::string& cell) {
    TAuxuliary::SplitText(cell, names_, kCategoryNameSeparator);
    std::vector<TCategory> categories;
    for (const std::string& name : names_) {
      // "A##B" or a '#' at either end names no category; the windows refuse
      // a nameless one.
      if (name.empty()) continue;
      const TCategory& category = categories_.Resolve(name);
      // A name given twice, in any letter case, links once.
      const bool linked = std::any_of(categories.begin(), categories.end(),
                                      [&category](const TCategory& c) { return c.Id() == category.Id(); });
      if (!linked) categories.push_back(category);
    }
    return categories;
  }

  CategoryResolver categories_;
  std::vector<std::string> names_;
};

// One transaction for the whole file, with a savepoint per row: committing
// each row on its own would cost a disk sync per contact.
void StoreDataRows(CsvReader& reader) {
  ScopedTransaction import;
  RowStorer storer;
  CsvRow row;
  try {
    while (reader.ReadRow(row)) storer.Store(row);
  } catch (...) {
    // The failing row is rolled back to its savepoint; the rows before it stay.
    try {
      import.Commit();
    } catch (const DatabaseError&) {
      // The engine has already rolled back the whole transaction on its own
      // (a full disk, for one); the first error is the one to report.
    }
    throw;
  }
  import.Commit();
}

}  // namespace

namespace TAuxuliary {

void ImportContactsFromCsv(const std::string& fileName) {
  std::ifstream in = OpenForReading(fileName);
  if (const std::optional<std::string> fault = FindFileFault(in)) {
    ui().showMessage(MessageKind::Information, *fault);
    return;
  }
  if (!TSqliteDB::IsConnected()) {
    throw std::runtime_error("The contacts cannot be imported since you are not connected with a database");
  }
  CsvReader reader(in);
  reader.SkipByteOrderMark();
  CsvRow header;
  reader.ReadRow(header);
  StoreDataRows(reader);
}

}  // namespace TAuxuliary
}  // namespace tolvane
