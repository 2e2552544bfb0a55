#include "exchange/contact_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <istream>
#include <streambuf>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "csv/csv_exchange.h"
#include "csv/csv_reader.h"
#include "csv/split_text.h"
#include "exchange/duplicate_keys.h"
#include "exchange/field_limits.h"
#include "store/contact_store.h"
#include "vcard/vcard_contact.h"
#include "vcard/vcard_reader.h"

namespace tolvane {
namespace {

// Opened without blocking (a pipe would wait for a writer for ever) and
// refused when it is not a regular file (a device such as /dev/zero never
// ends).
std::string readWholeFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot open " + fileName);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ImportError("The file " + fileName +
                      " is not a regular file (a folder, a pipe or a device), so it cannot be imported.");
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(), "Cannot read " + fileName);
    }
    if (got == 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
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
void fitToFields(ImportRow& row) {
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    const auto field = static_cast<ContactField>(i);
    const std::size_t limit = fieldCharacterLimit(field);
    // A character takes a byte at least.
    if (limit == 0 || row.texts[i].size() <= limit) continue;
    std::string whole = row.texts[i];
    if (cutToCharacters(row.texts[i], limit)) {
      row.rest.push_back(std::string(fieldLabel(field)) + ", cut to " + std::to_string(fieldCharacterLimit(field)) +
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
  if (hasNoText(texts)) {
    plan.skipped.push_back({line, rest.empty() ? "nothing in it for any field"
                                               : "nothing in it for any field (" + std::to_string(rest.size()) +
                                                     " values without a field)"});
    return;
  }
  ImportRow& row = plan.rows.emplace_back();
  row.line = line;
  row.texts = std::move(texts);
  row.categories = std::move(categories);
  row.rest = std::move(rest);
  fitToFields(row);
}

void planVcards(ImportPlan& plan, std::string_view bytes) {
  plan.format = ImportFormat::Vcard;
  forEachVcard(bytes, [&plan](const VcardCard& card) {
    if (!card.problem.empty()) {
      plan.skipped.push_back({card.line, "the card cannot be read: " + card.problem});
      return;
    }
    VcardContact contact = contactFromVcard(card);
    addMappedRow(plan, card.line, std::move(contact.texts), std::move(contact.categories), std::move(contact.rest));
  });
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
  explicit ReadOnlyBuffer(const std::string& bytes) {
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

void planCsv(ImportPlan& plan, const std::string& bytes, const std::vector<std::optional<ContactField>>* chosen) {
  // Read where the bytes already are: a string stream would copy them all.
  ReadOnlyBuffer buffer(bytes);
  std::istream in(&buffer);
  CsvReader reader(in);
  reader.checkUtf8();
  reader.skipByteOrderMark();
  reader.limitCells(kMaxCells);
  CsvRow header;
  if (!readCsvRow(reader, header, false)) throw ImportError(kCsvNotWellFormedMessage);
  const bool own = chosen == nullptr && isOwnHeader(reader, header);
  if (own) {
    plan.format = ImportFormat::OwnCsv;
    reader.limitCells(kCsvColumnCount);
  } else {
    plan.columns = chosen != nullptr ? chosenCsvColumns(header, *chosen) : recogniseCsvHeader(header);
    plan.format = chosen != nullptr || plan.columns.recognisesAny() ? ImportFormat::OtherCsv : ImportFormat::UnknownCsv;
  }
  // Room for a row per line break, so that the rows are not moved as they
  // come; a file of little but line breaks reserves no more than a row per
  // sixteen bytes (pages reserved and not used are never touched).
  plan.rows.reserve(
      std::min(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1, bytes.size() / 16 + 1));
  CsvRow row;
  std::vector<std::string> names;
  while (readCsvRow(reader, row, own)) {
    if (reader.rowWasEmptyLine()) {
      plan.skipped.push_back({reader.rowLine(), "an empty line"});
      continue;
    }
    if (holdsNul(row)) {
      plan.skipped.push_back({reader.rowLine(), kNulReason});
      continue;
    }
    if (own) {
      // Exactly as written, as the program's own export wrote it.
      ImportRow& imported = plan.rows.emplace_back();
      imported.line = reader.rowLine();
      for (std::size_t i = 0; i < kContactTextCount && i < row.size(); ++i) imported.texts[i] = std::move(row[i]);
      splitText(csvCell(row, kCsvCategoriesColumn), names, kCategoryNameSeparator);
      for (std::string& name : names) {
        if (!name.empty()) imported.categories.push_back(std::move(name));
      }
      continue;
    }
    CsvMappedRow mapped = mapCsvRow(plan.columns, row);
    if (reader.rowCellCount() > kMaxCells) {
      mapped.rest.push_back(std::to_string(reader.rowCellCount() - kMaxCells) + " cells past column " +
                            std::to_string(kMaxCells) + " not read");
    }
    addMappedRow(plan, reader.rowLine(), std::move(mapped.texts), std::move(mapped.categories), std::move(mapped.rest));
  }
}

std::string displayName(const ContactTexts& texts) {
  const std::string& name = texts[static_cast<std::size_t>(ContactField::Name)];
  const std::string& surname = texts[static_cast<std::size_t>(ContactField::Surname)];
  if (name.empty()) return surname.empty() ? "a contact without a name" : surname;
  return surname.empty() ? name : name + " " + surname;
}

// The first match wins: a stored contact before an earlier row, and email,
// then cellphone, then name.
class DuplicateFinder {
public:
  explicit DuplicateFinder(std::size_t expected) {
    m_email.reserve(expected);
    m_cellphone.reserve(expected);
    m_name.reserve(expected);
  }

  void addStored(const Contact& contact) { add(duplicateKeys(contact.texts()), Owner{contact.id(), 0, true}); }

  void check(ImportRow& row, std::size_t index, const std::vector<ImportRow>& rows,
             const std::unordered_map<std::int32_t, std::string>& storedNames) {
    DuplicateKeys keys = duplicateKeys(row.texts);
    std::string* const texts[] = {&keys.email, &keys.cellphone, &keys.fullName};
    std::unordered_map<std::string, Owner>* const maps[] = {&m_email, &m_cellphone, &m_name};
    const char* const what[] = {"same email as ", "same cellphone as ", "same name and surname as "};
    // Each key is looked up and, when new, kept for the rows that follow, in
    // one step; a key already kept keeps its first owner.
    const Owner* owners[3] = {};
    for (std::size_t k = 0; k < 3; ++k) {
      if (texts[k]->empty()) continue;
      auto [found, added] = maps[k]->try_emplace(std::move(*texts[k]), Owner{0, index, false});
      if (!added) owners[k] = &found->second;
    }
    for (int pass = 0; pass < 2 && !row.isDuplicate(); ++pass) {
      for (std::size_t k = 0; k < 3; ++k) {
        const Owner* owner = owners[k];
        if (owner == nullptr || owner->stored != (pass == 0)) continue;
        if (owner->stored) {
          row.duplicateOfStored = owner->id;
          row.duplicateReason = what[k] + storedNames.at(owner->id);
        } else {
          row.duplicateOfRow = owner->row;
          row.duplicateReason = what[k] + displayName(rows[owner->row].texts) + " at line " +
                                std::to_string(rows[owner->row].line) + " of the file";
        }
        break;
      }
    }
  }

private:
  struct Owner {
    std::int32_t id;
    std::size_t row;
    bool stored;
  };

  void add(const DuplicateKeys& keys, const Owner& owner) {
    if (!keys.email.empty()) m_email.emplace(keys.email, owner);
    if (!keys.cellphone.empty()) m_cellphone.emplace(keys.cellphone, owner);
    if (!keys.fullName.empty()) m_name.emplace(keys.fullName, owner);
  }

  std::unordered_map<std::string, Owner> m_email;
  std::unordered_map<std::string, Owner> m_cellphone;
  std::unordered_map<std::string, Owner> m_name;
};

void findDuplicatesAndCategories(ContactStore& store, ImportPlan& plan) {
  std::unordered_set<std::string> known;
  for (const Category& category : store.allCategories()) known.insert(foldedName(category.name()));
  // Most rows name the same few categories: each name is folded once.
  std::unordered_set<std::string_view> seen;
  for (const ImportRow& row : plan.rows) {
    for (const std::string& name : row.categories) {
      if (!seen.insert(name).second) continue;
      if (known.insert(foldedName(name)).second) plan.newCategories.push_back(name);
    }
  }
  const std::vector<Contact> stored = store.allContacts();
  DuplicateFinder finder(stored.size() + plan.rows.size());
  std::unordered_map<std::int32_t, std::string> storedNames;
  storedNames.reserve(stored.size());
  for (const Contact& contact : stored) {
    finder.addStored(contact);
    storedNames.emplace(contact.id(), displayName(contact.texts()));
  }
  for (std::size_t i = 0; i < plan.rows.size(); ++i) finder.check(plan.rows[i], i, plan.rows, storedNames);
}

ImportPlan plan(ContactStore& store, const std::string& fileName,
                const std::vector<std::optional<ContactField>>* chosen) {
  if (!store.isConnected()) {
    throw std::runtime_error("The contacts cannot be imported since you are not connected with a database");
  }
  const std::string bytes = readWholeFile(fileName);
  ImportPlan plan;
  plan.fileName = fileName;
  if (chosen == nullptr && isVcardText(bytes)) {
    planVcards(plan, bytes);
  } else {
    planCsv(plan, bytes, chosen);
  }
  findDuplicatesAndCategories(store, plan);
  return plan;
}

// The stored category for a name, created when the store has it in no letter
// case; names seen before are answered from memory.
class CategoryResolver {
public:
  explicit CategoryResolver(ContactStore& store) : m_store(store) {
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
    ++m_created;
    m_folded.emplace(std::move(folded), created);
    return m_exact.emplace(name, std::move(created)).first->second;
  }

  std::size_t created() const { return m_created; }

private:
  ContactStore& m_store;
  std::unordered_map<std::string, Category> m_exact;
  std::unordered_map<std::string, Category> m_folded;
  std::size_t m_created = 0;
};

// The categories of one contact, each once however many the row names: the
// few a row usually has are scanned, many are looked up by id.
class LinkedCategories {
public:
  explicit LinkedCategories(std::vector<Category> categories) : m_list(std::move(categories)) {
    if (m_list.size() > kScanned) indexAll();
  }

  void add(const Category& category) {
    if (!m_ids.empty()) {
      if (m_ids.insert(category.id()).second) m_list.push_back(category);
      return;
    }
    const bool linked =
        std::any_of(m_list.begin(), m_list.end(), [&category](const Category& c) { return c.id() == category.id(); });
    if (linked) return;
    m_list.push_back(category);
    if (m_list.size() > kScanned) indexAll();
  }

  const std::vector<Category>& list() const { return m_list; }
  std::vector<Category> take() { return std::move(m_list); }

private:
  static constexpr std::size_t kScanned = 16;

  void indexAll() {
    for (const Category& c : m_list) m_ids.insert(c.id());
  }

  std::vector<Category> m_list;
  std::unordered_set<std::int32_t> m_ids;
};

constexpr const char* kContactGoneMessage =
    "A contact the import was to update is no longer in the database. Nothing was imported.";

}  // namespace

std::size_t ImportPlan::duplicateCount() const {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const ImportRow& row) { return row.isDuplicate(); }));
}

ImportPlan planImport(ContactStore& store, const std::string& fileName) { return plan(store, fileName, nullptr); }

ImportPlan planImport(ContactStore& store, const std::string& fileName,
                      const std::vector<std::optional<ContactField>>& columns) {
  return plan(store, fileName, &columns);
}

ImportSummary applyImport(ContactStore& store, const ImportPlan& plan, const ImportOptions& options) {
  if (!store.isConnected()) {
    throw std::runtime_error("The contacts cannot be imported since you are not connected with a database");
  }
  ImportSummary summary;
  summary.rowsSkipped = plan.skipped.size();
  summary.firstSkipped.assign(
      plan.skipped.begin(),
      plan.skipped.begin() + static_cast<std::ptrdiff_t>(std::min(plan.skipped.size(), kSummarySkippedReasons)));
  std::unordered_set<std::int32_t> categoriesUsed;
  ScopedTransaction transaction(store.database());
  if (options.duplicates == DuplicateChoice::Update) {
    // Checked before anything is added: an added contact may be given the id
    // of one removed since the plan was made.
    std::unordered_set<std::int32_t> checked;
    for (const ImportRow& row : plan.rows) {
      if (row.duplicateOfStored && checked.insert(*row.duplicateOfStored).second &&
          !store.contactById(*row.duplicateOfStored)) {
        throw std::runtime_error(kContactGoneMessage);
      }
    }
  }
  CategoryResolver categories(store);
  const Category general = categories.resolve(kGeneralCategoryName);
  // The contact each row ended in, and the new id of each contact replaced.
  std::vector<std::optional<std::int32_t>> rowContact(plan.rows.size());
  std::unordered_map<std::int32_t, std::int32_t> replaced;
  auto current = [&replaced](std::int32_t id) {
    for (auto next = replaced.find(id); next != replaced.end(); next = replaced.find(id)) id = next->second;
    return id;
  };

  for (std::size_t i = 0; i < plan.rows.size(); ++i) {
    const ImportRow& row = plan.rows[i];
    // The plan's texts as they are, unless the rest goes into the comments.
    std::optional<ContactTexts> withRest;
    if (options.keepRestInComments && !row.rest.empty()) {
      withRest = row.texts;
      std::string& comments = (*withRest)[static_cast<std::size_t>(ContactField::Comments)];
      for (const std::string& line : row.rest) {
        if (!comments.empty()) comments += '\n';
        comments += line;
      }
    }
    const ContactTexts& texts = withRest ? *withRest : row.texts;
    LinkedCategories linked({general});
    for (const std::string& name : row.categories) linked.add(categories.resolve(name));

    std::optional<std::int32_t> target;
    if (row.isDuplicate()) {
      if (options.duplicates == DuplicateChoice::Skip) {
        ++summary.duplicatesSkipped;
        continue;
      }
      if (options.duplicates == DuplicateChoice::Update) {
        if (row.duplicateOfStored) target = current(*row.duplicateOfStored);
        if (row.duplicateOfRow && rowContact[*row.duplicateOfRow]) target = current(*rowContact[*row.duplicateOfRow]);
      }
    }
    for (const Category& category : linked.list()) categoriesUsed.insert(category.id());
    if (!target) {
      // No savepoint per contact: any failure rolls the whole import back.
      rowContact[i] = store.addContactInTransaction(texts, linked.list());
      ++summary.added;
      continue;
    }
    std::optional<Contact> stored = store.contactById(*target);
    if (!stored) throw std::runtime_error(kContactGoneMessage);
    ContactTexts merged = stored->texts();
    for (std::size_t f = 0; f < kContactTextCount; ++f) {
      if (!texts[f].empty()) merged[f] = texts[f];
    }
    LinkedCategories mergedCategories(stored->categories());
    for (const Category& category : linked.list()) mergedCategories.add(category);
    const std::int32_t newId = store.replaceContact(*target, Contact(std::move(merged), mergedCategories.take())).id;
    // The engine may give the new record the id the old one had.
    if (newId != *target) replaced[*target] = newId;
    rowContact[i] = newId;
    ++summary.updated;
  }
  transaction.commit();
  summary.categoriesCreated = categories.created();
  summary.categoriesUsed = categoriesUsed.size();
  return summary;
}

std::string importSummaryText(const ImportSummary& summary) {
  auto count = [](std::size_t n, const char* one, const char* many) {
    std::string text = std::to_string(n);
    text += ' ';
    text += n == 1 ? one : many;
    return text;
  };
  std::string text = count(summary.added + summary.updated, "contact imported into ", "contacts imported into ");
  text += count(summary.categoriesUsed, "category (", "categories (");
  text += std::to_string(summary.categoriesCreated);
  text += " new); ";
  text += count(summary.rowsSkipped, "line skipped.", "lines skipped.");
  if (summary.updated > 0) {
    text += ' ';
    text += count(summary.updated, "of them updated a stored contact.", "of them updated stored contacts.");
  }
  if (summary.duplicatesSkipped > 0) {
    text += ' ';
    text += count(summary.duplicatesSkipped, "duplicate skipped.", "duplicates skipped.");
  }
  for (const SkippedRow& skipped : summary.firstSkipped) {
    text += "\nLine ";
    text += std::to_string(skipped.line);
    text += ": ";
    text += skipped.reason;
  }
  if (summary.rowsSkipped > summary.firstSkipped.size()) {
    text += "\n... and ";
    text += count(summary.rowsSkipped - summary.firstSkipped.size(), "more line skipped.", "more lines skipped.");
  }
  return text;
}

}  // namespace tolvane
