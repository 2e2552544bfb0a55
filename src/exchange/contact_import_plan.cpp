#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <streambuf>
#include <system_error>

#include "common/large_buffer.h"
#include "csv/csv_exchange.h"
#include "csv/csv_reader.h"
#include "csv/split_text.h"
#include "exchange/contact_import.h"
#include "exchange/duplicate_finder.h"
#include "exchange/duplicate_keys.h"
#include "exchange/field_limits.h"
#include "exchange/text_table.h"
#include "store/contact_store.h"
#include "vcard/vcard_contact.h"
#include "vcard/vcard_reader.h"

namespace tolvane {
namespace {

// Opened without blocking (a pipe would wait for a writer for ever) and
// refused when it is not a regular file (a device such as /dev/zero never
// ends).
LargeBuffer readWholeFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + fileName);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ImportError("The file " + fileName +
                      " is not a regular file (a folder, a pipe or a device), so it cannot be imported.");
  }
  // A byte more than the file holds, to see that it did not grow meanwhile.
  LargeBuffer bytes(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(), "Cannot read " + fileName);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (filled == bytes.size()) {
    throw ImportError("The file " + fileName + " grew while it was read. Nothing was imported; please try again.");
  }
  bytes.shrink(filled);
  return bytes;
}

bool isVcardText(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  constexpr std::string_view kBegin = "begin:vcard";
  if (bytes.size() - start < kBegin.size()) return false;
  for (std::size_t i = 0; i < kBegin.size(); ++i) {
    const char c = bytes[start + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kBegin[i]) return false;
  }
  return true;
}

bool hasNoText(const ContactTexts& texts) {
  return std::all_of(texts.begin(), texts.end(), [](const std::string& text) { return text.empty(); });
}

// Values of another program's file that a field cannot take whole are cut,
// and kept whole with the rest.
void fitToFields(ContactTexts& texts, std::vector<std::string>& rest) {
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    const auto field = static_cast<ContactField>(i);
    const std::size_t limit = fieldCharacterLimit(field);
    // A character takes a byte at least.
    if (limit == 0 || texts[i].size() <= limit) continue;
    std::string whole = texts[i];
    if (cutToCharacters(texts[i], limit)) {
      rest.push_back(std::string(fieldLabel(field)) + ", cut to " + std::to_string(fieldCharacterLimit(field)) +
                     " characters: " + whole);
    }
  }
}

template <typename Texts>
bool holdsNul(const Texts& texts) {
  return std::any_of(texts.begin(), texts.end(),
                     [](const std::string& text) { return text.find('\0') != std::string::npos; });
}

// A NUL byte would be stored and cut every text that passes through C
// strings; the line is refused with its reason instead.
constexpr const char* kNulReason = "a field holds a NUL character";

void addMappedRow(ImportPlan& plan, std::uint64_t line, ContactTexts texts, std::vector<std::string> categories,
                  std::vector<std::string> rest) {
  if (holdsNul(texts) || holdsNul(categories)) {
    plan.skipped.push_back({line, kNulReason});
    return;
  }
  if (std::string reason = overlongImportReason(texts, categories, rest); !reason.empty()) {
    plan.skipped.push_back({line, std::move(reason)});
    return;
  }
  if (hasNoText(texts)) {
    plan.skipped.push_back({line, rest.empty() ? "nothing in it for any field"
                                               : "nothing in it for any field (" + std::to_string(rest.size()) +
                                                     " values without a field)"});
    return;
  }
  fitToFields(texts, rest);
  ImportRow& row = plan.rows.emplace_back();
  row.line = line;
  row.texts.fill(*plan.memory, texts);
  row.categories = std::move(categories);
  row.rest = std::move(rest);
}

void planVcards(ImportPlan& plan, std::string_view bytes) {
  plan.format = ImportFormat::Vcard;
  forEachVcard(bytes, [&plan](const VcardCard& card) {
    if (!card.problem.empty()) {
      plan.skipped.push_back({card.line, "the card cannot be read: " + card.problem});
      return;
    }
    for (const VcardSkippedLine& line : card.skipped) {
      plan.skipped.push_back({line.line, line.reason + "; the rest of its card is imported"});
    }
    VcardContact contact = contactFromVcard(card);
    const std::size_t rows = plan.rows.size();
    addMappedRow(plan, card.line, std::move(contact.texts), std::move(contact.categories), std::move(contact.rest));
    if (plan.rows.size() > rows && !contact.uid.empty()) plan.rows.back().uid = plan.memory->keep(contact.uid);
  });
}

std::size_t countLineFeeds(std::string_view bytes) {
  std::size_t count = 0;
  if (bytes.empty()) return count;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
    ++count;
    ++at;
  }
  return count;
}

bool isOwnHeader(const CsvReader& reader, const CsvRow& header) {
  if (reader.rowCellCount() != kCsvColumnCount) return false;
  for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
    if (csvCell(header, i) != kCsvHeader[i]) return false;
  }
  return true;
}

// A stream over bytes held elsewhere, which outlive it.
class ReadOnlyBuffer : public std::streambuf {
public:
  explicit ReadOnlyBuffer(std::string_view bytes) {
    // The stream only reads: the bytes are never written through it.
    char* const begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

// Another program's header gives its rows any number of cells; more than this
// many past the header are not read.
constexpr std::size_t kMaxCells = 1024;

bool readCsvRow(CsvReader& reader, CsvRow& row, bool own) {
  try {
    if (!reader.readRow(row)) return false;
  } catch (const CsvEncodingError& error) {
    throw ImportError(csvEncodingMessage(error.line(), error.column()));
  } catch (const CsvReadError& error) {
    throw ImportError(std::string(error.what()) + ". Nothing was imported.");
  }
  if (reader.rowEndedInsideQuotes()) throw ImportError(csvUnclosedQuoteMessage(reader.rowLine()));
  if (own && reader.rowCellCount() > kCsvColumnCount) {
    throw ImportError(csvTooManyCellsMessage(reader.rowCellCount(), reader.rowLine()));
  }
  return true;
}

// Why a row of the program's own file is skipped for a value longer than an
// import takes; `names` is scratch room for its category names.
std::string overlongOwnRowReason(const CsvRow& row, std::vector<std::string>& names) {
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    std::string reason = overlongFieldReason(static_cast<ContactField>(i), csvCell(row, i).size());
    if (!reason.empty()) return reason;
  }
  if (csvCell(row, kCsvCategoriesColumn).size() <= kImportFieldBytes) return {};
  splitText(csvCell(row, kCsvCategoriesColumn), names, kCategoryNameSeparator);
  return overlongImportReason({}, names, {});
}

// What the first line of a CSV file makes of the plan: the program's own
// layout, or another program's columns, named or guessed. True when that
// line is a contact.
bool planCsvColumns(ImportPlan& plan, const CsvReader& reader, const CsvRow& first, const CsvReading& reading) {
  const bool own = !reading.fields && reading.firstLineIsContact != true && isOwnHeader(reader, first);
  if (own) {
    plan.format = ImportFormat::OwnCsv;
    return false;
  }
  const bool firstIsContact = reading.firstLineIsContact.value_or(csvLineLooksLikeContact(first));
  const CsvRow header = firstIsContact ? numberedCsvColumns(first.size()) : first;
  plan.columns = reading.fields ? chosenCsvColumns(header, *reading.fields) : recogniseCsvHeader(header);
  plan.format = reading.fields || plan.columns.recognisesAny() ? ImportFormat::OtherCsv : ImportFormat::UnknownCsv;
  plan.firstLineIsContact = firstIsContact;
  return firstIsContact;
}

// Room for a row per line break, so that the rows are not moved as they
// come; a file of little but line breaks reserves no more than a row per
// sixteen bytes (pages reserved and not used are never touched).
void reserveRows(ImportPlan& plan, std::string_view bytes) {
  plan.rows.reserve(std::min(countLineFeeds(bytes) + 1, bytes.size() / 16 + 1));
  adviseHugePages(plan.rows.data(), plan.rows.capacity() * sizeof(ImportRow));
}

// Adds the row a CSV reader read last to the plan, or to its skipped lines.
class CsvRowPlanner {
public:
  CsvRowPlanner(ImportPlan& plan, const CsvReader& reader) : m_plan(plan), m_reader(reader) {}

  void plan(const CsvRow& row) {
    if (std::string reason = skipReason(row); !reason.empty()) {
      m_plan.skipped.push_back({m_reader.rowLine(), std::move(reason)});
    } else if (m_plan.format == ImportFormat::OwnCsv) {
      planOwn(row);
    } else {
      planOther(row);
    }
  }

private:
  std::string skipReason(const CsvRow& row) {
    if (m_reader.rowWasEmptyLine()) return "an empty line";
    if (m_reader.rowLongCell() != 0) return overlongCellReason(m_reader.rowLongCell());
    if (holdsNul(row)) return kNulReason;
    if (m_plan.format == ImportFormat::OwnCsv) return overlongOwnRowReason(row, m_names);
    return {};
  }

  // Exactly as written, as the program's own export wrote it.
  void planOwn(const CsvRow& row) {
    ImportRow& imported = m_plan.rows.emplace_back();
    imported.line = m_reader.rowLine();
    imported.texts.fill(*m_plan.memory, [&row](std::size_t i) -> const std::string& { return csvCell(row, i); });
    splitText(csvCell(row, kCsvCategoriesColumn), m_names, kCategoryNameSeparator);
    for (std::string& name : m_names) {
      if (!name.empty()) imported.categories.push_back(std::move(name));
    }
  }

  void planOther(const CsvRow& row) {
    CsvMappedRow mapped = mapCsvRow(m_plan.columns, row);
    if (m_reader.rowCellCount() > kMaxCells) {
      mapped.rest.push_back(std::to_string(m_reader.rowCellCount() - kMaxCells) + " cells past column " +
                            std::to_string(kMaxCells) + " not read");
    }
    addMappedRow(m_plan, m_reader.rowLine(), std::move(mapped.texts), std::move(mapped.categories),
                 std::move(mapped.rest));
  }

  ImportPlan& m_plan;
  const CsvReader& m_reader;
  std::vector<std::string> m_names;  // scratch room for a row's category names
};

void planCsv(ImportPlan& plan, std::string_view bytes, const CsvReading& reading) {
  // Read where the bytes already are: a string stream would copy them all.
  ReadOnlyBuffer buffer(bytes);
  std::istream in(&buffer);
  CsvReader reader(in);
  reader.checkUtf8();
  reader.skipByteOrderMark();
  reader.limitCells(kMaxCells);
  reader.limitCellBytes(kImportValueBytes);
  CsvRow row;
  if (!readCsvRow(reader, row, false)) throw ImportError(kCsvNotWellFormedMessage);
  const bool firstIsContact = planCsvColumns(plan, reader, row, reading);
  const bool own = plan.format == ImportFormat::OwnCsv;
  if (own) reader.limitCells(kCsvColumnCount);
  reserveRows(plan, bytes);
  CsvRowPlanner planner(plan, reader);
  if (firstIsContact) planner.plan(row);
  while (readCsvRow(reader, row, own)) planner.plan(row);
}

// The categories the rows name that the store has in no letter case, each
// once, in the order the rows name them.
void findNewCategories(ContactStore& store, ImportPlan& plan) {
  const std::vector<Category> categories = store.allCategories();
  const std::size_t names = plan.categoryNameCount();
  LargeArena texts;
  TextTable<bool> known(categories.size() + names, texts, TextTable<bool>::Expect::Fewer);
  for (const Category& category : categories) (void)known.findOrKeep(foldedName(category.name()), true);
  // Most rows name the same few categories: each name is folded once.
  TextTable<bool> seen(names, texts, TextTable<bool>::Expect::Fewer);
  for (const ImportRow& row : plan.rows) {
    for (const std::string& name : row.categories) {
      if (seen.findOrKeep(name, true) != nullptr) continue;
      if (known.findOrKeep(foldedName(name), true) == nullptr) plan.newCategories.push_back(name);
    }
  }
}

ImportPlan plan(ContactStore& store, const std::string& fileName, const CsvReading* reading) {
  if (!store.isConnected()) {
    throw std::runtime_error("The contacts cannot be imported since you are not connected with a database");
  }
  const LargeBuffer file = readWholeFile(fileName);
  const std::string_view bytes = file.view();
  ImportPlan plan;
  plan.fileName = fileName;
  if (reading == nullptr && isVcardText(bytes)) {
    planVcards(plan, bytes);
  } else {
    planCsv(plan, bytes, reading == nullptr ? CsvReading{} : *reading);
  }
  findNewCategories(store, plan);
  markDuplicates(store, plan);
  return plan;
}

}  // namespace

ContactTextViews PackedContactTexts::views() const {
  ContactTextViews views;
  for (std::size_t i = 0; i < kContactTextCount; ++i) views[i] = (*this)[i];
  return views;
}

std::size_t ImportPlan::duplicateCount() const {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const ImportRow& row) { return row.isDuplicate(); }));
}

std::size_t ImportPlan::categoryNameCount() const {
  std::size_t count = 0;
  for (const ImportRow& row : rows) count += row.categories.size();
  return count;
}

ImportPlan planImport(ContactStore& store, const std::string& fileName) { return plan(store, fileName, nullptr); }

ImportPlan planImport(ContactStore& store, const std::string& fileName, const CsvReading& reading) {
  return plan(store, fileName, &reading);
}

}  // namespace tolvane
