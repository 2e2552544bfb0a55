#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <istream>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "csv/csv_exchange.h"
#include "csv/csv_reader.h"
#include "csv/split_text.h"
#include "store/contact_store.h"

namespace tolvane {
namespace {

// A fault of the file itself, found while its rows are stored: the whole
// import is rolled back and the message told.
class FileFault : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads the file through one descriptor, opened without blocking (a pipe
// would wait for a writer for ever) and refused when it is not a regular file
// (a device such as /dev/zero never ends).
class ImportFile {
public:
  explicit ImportFile(const std::string& fileName) {
    m_fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + fileName);
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
      const int error = errno;
      ::close(m_fd);
      throw std::system_error(error, std::generic_category(), "Cannot open " + fileName);
    }
    m_regular = S_ISREG(st.st_mode);
  }
  ~ImportFile() { ::close(m_fd); }
  ImportFile(const ImportFile&) = delete;
  ImportFile& operator=(const ImportFile&) = delete;

  bool isRegular() const { return m_regular; }
  std::istream& stream() { return m_stream; }

private:
  class Buffer : public std::streambuf {
  public:
    explicit Buffer(const int& fd) : m_fd(fd) {}

  protected:
    int_type underflow() override {
      ssize_t got;
      do {
        got = ::read(m_fd, m_bytes, sizeof m_bytes);
      } while (got < 0 && errno == EINTR);
      if (got < 0) throw CsvReadError("The CSV file could not be read to its end");
      if (got == 0) return traits_type::eof();
      setg(m_bytes, m_bytes, m_bytes + got);
      return traits_type::to_int_type(m_bytes[0]);
    }

  private:
    const int& m_fd;
    char m_bytes[64 * 1024];
  };

  int m_fd = -1;
  bool m_regular = false;
  Buffer m_buffer{m_fd};
  std::istream m_stream{&m_buffer};
};

bool isLayoutHeader(const CsvReader& reader, const CsvRow& row) {
  if (reader.rowCellCount() != kCsvColumnCount) return false;
  for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
    if (csvCell(row, i) != kCsvHeader[i]) return false;
  }
  return true;
}

std::string encodingMessage(const CsvEncodingError& error) { return csvEncodingMessage(error.line(), error.column()); }

// A row the layout cannot take. Only the last row can end inside quotes: an
// open quote takes in the rest.
void checkRow(const CsvReader& reader) {
  if (reader.rowEndedInsideQuotes()) throw FileFault(csvUnclosedQuoteMessage(reader.rowLine()));
  if (reader.rowCellCount() > kCsvColumnCount) {
    throw FileFault(csvTooManyCellsMessage(reader.rowCellCount(), reader.rowLine()));
  }
}

// Finds the stored category for a name read from a file, creating it when the
// store has no category of that name in any letter case. A name that differs
// from a stored one only in letter case is that category, as it would be
// refused as a new name. Names seen before are answered from memory, so a
// large file costs one store query per distinct name.
class CategoryResolver {
public:
  explicit CategoryResolver(ContactStore& store) : m_store(store) {
    // Sorted by name regardless of case, so of several stored names that
    // differ only in case the first is the one a file's name resolves to.
    for (const Category& category : store.allCategories()) {
      m_exact.emplace(category.name(), category);
      m_folded.emplace(foldedName(category.name()), category);
    }
  }

  const Category& resolve(const std::string& name) {
    if (auto known = m_exact.find(name); known != m_exact.end()) return known->second;
    std::string folded = foldedName(name);
    if (auto known = m_folded.find(folded); known != m_folded.end()) {
      return m_exact.emplace(name, known->second).first->second;
    }
    Category created(name, m_store.addCategory(name));
    m_folded.emplace(std::move(folded), created);
    return m_exact.emplace(name, std::move(created)).first->second;
  }

private:
  ContactStore& m_store;
  std::unordered_map<std::string, Category> m_exact;
  std::unordered_map<std::string, Category> m_folded;
};

class RowStorer {
public:
  explicit RowStorer(ContactStore& store)
      : m_store(store), m_categories(store), m_general(m_categories.resolve(kGeneralCategoryName)) {}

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
    // In "General" as every contact made in the details window: the main
    // window lists contacts by category, so one in none could never be seen.
    std::vector<Category> categories{m_general};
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
  Category m_general;
  std::vector<std::string> m_names;
};

// One transaction for the whole file, with a savepoint per row: committing
// each row on its own would cost a disk sync per contact. Each row is checked
// as it is read, so the file is read once: a fault of the file rolls the whole
// import back, a failure of the store keeps the rows before it.
void storeDataRows(ContactStore& store, CsvReader& reader) {
  ScopedTransaction import(store.database());
  RowStorer storer(store);
  CsvRow row;
  for (;;) {
    try {
      if (!reader.readRow(row)) break;
    } catch (const CsvEncodingError& error) {
      throw FileFault(encodingMessage(error));
    } catch (const CsvReadError& error) {
      throw FileFault(std::string(error.what()) + ". Nothing was imported.");
    }
    checkRow(reader);
    if (reader.rowWasEmptyLine()) continue;
    try {
      storer.store(row);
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
  }
  import.commit();
}

// The header row, read and checked before the store is touched.
std::optional<std::string> readHeader(CsvReader& reader) {
  CsvRow header;
  try {
    reader.skipByteOrderMark();
    if (!reader.readRow(header) || !isLayoutHeader(reader, header)) return kCsvNotWellFormedMessage;
    checkRow(reader);
  } catch (const CsvEncodingError& error) {
    return encodingMessage(error);
  } catch (const FileFault& fault) {
    return fault.what();
  }
  return std::nullopt;
}

}  // namespace

std::string csvEncodingMessage(std::uint64_t line, std::uint64_t column) {
  return "The imported CSV file is not UTF-8 text: line " + std::to_string(line) + ", column " +
         std::to_string(column) + " holds a byte that is not UTF-8. Nothing was imported.";
}

std::string csvUnclosedQuoteMessage(std::uint64_t line) {
  return "The imported CSV file has a quoted cell that is never closed, in the row starting at line " +
         std::to_string(line) + ". Nothing was imported.";
}

std::string csvTooManyCellsMessage(std::uint64_t cells, std::uint64_t line) {
  return "The imported CSV file has a row of " + std::to_string(cells) + " cells, more than the " +
         std::to_string(kCsvColumnCount) + " of the layout, starting at line " + std::to_string(line) +
         ". Nothing was imported.";
}

void importContactsFromCsv(ContactStore& store, const std::string& fileName) {
  ImportFile file(fileName);
  if (!file.isRegular()) {
    throw CsvImportError("The file " + fileName +
                         " is not a regular file (a folder, a pipe or a device), so it cannot be imported.");
  }
  CsvReader reader(file.stream());
  reader.checkUtf8();
  reader.limitCells(kCsvColumnCount);
  if (const std::optional<std::string> fault = readHeader(reader)) throw CsvImportError(*fault);
  if (!store.isConnected()) {
    throw std::runtime_error("The contacts cannot be imported since you are not connected with a database");
  }
  try {
    storeDataRows(store, reader);
  } catch (const FileFault& fault) {
    throw CsvImportError(fault.what());
  }
}

}  // namespace tolvane
