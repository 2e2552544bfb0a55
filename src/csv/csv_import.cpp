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
#include "store/contact_store.h"

namespace tolvane {
namespace {

std::ifstream openForReading(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::system_error(errno, std::generic_category(), "Cannot open " + fileName);
  return in;
}

void rewind(std::istream& in) {
  in.clear();
  in.seekg(0);
  if (!in) throw CsvReadError("The CSV file could not be read again from its start");
}

bool isLayoutHeader(const CsvRow& row) {
  for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
    if (csvCell(row, i) != kCsvHeader[i]) return false;
  }
  return true;
}

// Reads the whole file once so that a file that cannot be imported whole is
// refused before its first row is stored. Returns the message that refuses
// it; the stream is left at its start.
std::optional<std::string> findFileFault(std::istream& in) {
  if (const std::optional<Utf8Fault> fault = findInvalidUtf8(in)) {
    return "The imported CSV file is not UTF-8 text: line " + std::to_string(fault->line) + ", column " +
           std::to_string(fault->column) + " holds a byte that is not UTF-8. Nothing was imported.";
  }
  rewind(in);
  CsvReader reader(in);
  reader.skipByteOrderMark();
  CsvRow row;
  if (!reader.readRow(row) || !isLayoutHeader(row)) return kCsvNotWellFormedMessage;
  // Only the last row can end inside quotes: an open quote takes in the rest.
  do {
    if (reader.rowEndedInsideQuotes()) {
      return "The imported CSV file has a quoted cell that is never closed, in the row starting at line " +
             std::to_string(reader.rowLine()) + ". Nothing was imported.";
    }
  } while (reader.readRow(row));
  rewind(in);
  return std::nullopt;
}

// Finds the stored category for a name read from a file, creating it when the
// store has no category of that name in any letter case. A name that differs
// from a stored one only in letter case is that category, as it would be
// refused as a new name. Names seen before are answered from memory, so a
// large file costs one store query per distinct name.
class CategoryResolver {
public:
  explicit CategoryResolver(ContactStore& store) : m_store(store), m_stored(store.allCategories()) {}

  const Category& resolve(const std::string& name) {
    if (auto known = m_resolved.find(name); known != m_resolved.end()) return known->second;
    const Category* match = findStored(name);
    if (match == nullptr) match = &m_stored.emplace_back(name, m_store.addCategory(name));
    return m_resolved.emplace(name, *match).first->second;
  }

private:
  const Category* findStored(const std::string& name) const {
    for (const Category& category : m_stored) {
      if (category.name() == name) return &category;
    }
    for (const Category& category : m_stored) {
      if (sameNameIgnoringCase(category.name(), name)) return &category;
    }
    return nullptr;
  }

  ContactStore& m_store;
  std::vector<Category> m_stored;
  std::unordered_map<std::string, Category> m_resolved;
};

class RowStorer {
public:
  explicit RowStorer(ContactStore& store) : m_store(store), m_categories(store) {}

  void store(CsvRow& row) {
    // Categories are made before the contact and outside its savepoint: a
    // category that a failing row created stays, as one made by an earlier
    // row does.
    std::vector<Category> categories = categoriesOf(csvCell(row, kCsvCategoriesColumn));
    ContactTexts texts;
    for (std::size_t i = 0; i < kContactTextCount && i < row.size(); ++i) texts[i] = std::move(row[i]);

    // The insert is all or nothing: inside the import's transaction it is the
    // row's savepoint, so a failing row leaves no contact without its links.
    m_store.addContact(std::move(texts), std::move(categories));
  }

private:
  std::vector<Category> categoriesOf(const std::string& cell) {
    splitText(cell, m_names, kCategoryNameSeparator);
    std::vector<Category> categories;
    for (const std::string& name : m_names) {
      // "A##B" or a '#' at either end names no category; the windows refuse
      // a nameless one.
      if (name.empty()) continue;
      const Category& category = m_categories.resolve(name);
      // A name given twice, in any letter case, links once.
      const bool linked = std::any_of(categories.begin(), categories.end(),
                                      [&category](const Category& c) { return c.id() == category.id(); });
      if (!linked) categories.push_back(category);
    }
    return categories;
  }

  ContactStore& m_store;
  CategoryResolver m_categories;
  std::vector<std::string> m_names;
};

// One transaction for the whole file, with a savepoint per row: committing
// each row on its own would cost a disk sync per contact.
void storeDataRows(ContactStore& store, CsvReader& reader) {
  ScopedTransaction import(store.database());
  RowStorer storer(store);
  CsvRow row;
  try {
    while (reader.readRow(row)) storer.store(row);
  } catch (...) {
    // The failing row is rolled back to its savepoint; the rows before it stay.
    try {
      import.commit();
    } catch (const DatabaseError&) {
      // The engine has already rolled back the whole transaction on its own
      // (a full disk, for one); the first error is the one to report.
    }
    throw;
  }
  import.commit();
}

}  // namespace

void importContactsFromCsv(ContactStore& store, const std::string& fileName) {
  std::ifstream in = openForReading(fileName);
  if (const std::optional<std::string> fault = findFileFault(in)) {
    ui().showMessage(MessageKind::Information, *fault);
    return;
  }
  if (!store.isConnected()) {
    throw std::runtime_error("The contacts cannot be imported since you are not connected with a database");
  }
  CsvReader reader(in);
  reader.skipByteOrderMark();
  CsvRow header;
  reader.readRow(header);
  storeDataRows(store, reader);
}

}  // namespace tolvane
