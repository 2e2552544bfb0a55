#include "exchange/contact_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <istream>
#include <streambuf>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "common/large_buffer.h"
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
  const bool own = !reading.fields && reading.firstLineIsContact != true && isOwnHeader(reader, row);
  bool firstIsContact = false;
  if (own) {
    plan.format = ImportFormat::OwnCsv;
    reader.limitCells(kCsvColumnCount);
  } else {
    firstIsContact = reading.firstLineIsContact.value_or(csvLineLooksLikeContact(row));
    const CsvRow header = firstIsContact ? numberedCsvColumns(row.size()) : row;
    plan.columns = reading.fields ? chosenCsvColumns(header, *reading.fields) : recogniseCsvHeader(header);
    plan.format = reading.fields || plan.columns.recognisesAny() ? ImportFormat::OtherCsv : ImportFormat::UnknownCsv;
    plan.firstLineIsContact = firstIsContact;
  }
  // Room for a row per line break, so that the rows are not moved as they
  // come; a file of little but line breaks reserves no more than a row per
  // sixteen bytes (pages reserved and not used are never touched).
  plan.rows.reserve(std::min(countLineFeeds(bytes) + 1, bytes.size() / 16 + 1));
  adviseHugePages(plan.rows.data(), plan.rows.capacity() * sizeof(ImportRow));
  std::vector<std::string> names;
  // The row the reader read last.
  const auto planRow = [&] {
    if (reader.rowWasEmptyLine()) {
      plan.skipped.push_back({reader.rowLine(), "an empty line"});
      return;
    }
    if (reader.rowLongCell() != 0) {
      plan.skipped.push_back({reader.rowLine(), overlongCellReason(reader.rowLongCell())});
      return;
    }
    if (holdsNul(row)) {
      plan.skipped.push_back({reader.rowLine(), kNulReason});
      return;
    }
    if (own) {
      if (std::string reason = overlongOwnRowReason(row, names); !reason.empty()) {
        plan.skipped.push_back({reader.rowLine(), std::move(reason)});
        return;
      }
      // Exactly as written, as the program's own export wrote it.
      ImportRow& imported = plan.rows.emplace_back();
      imported.line = reader.rowLine();
      imported.texts.fill(*plan.memory, [&row](std::size_t i) -> const std::string& { return csvCell(row, i); });
      splitText(csvCell(row, kCsvCategoriesColumn), names, kCategoryNameSeparator);
      for (std::string& name : names) {
        if (!name.empty()) imported.categories.push_back(std::move(name));
      }
      return;
    }
    CsvMappedRow mapped = mapCsvRow(plan.columns, row);
    if (reader.rowCellCount() > kMaxCells) {
      mapped.rest.push_back(std::to_string(reader.rowCellCount() - kMaxCells) + " cells past column " +
                            std::to_string(kMaxCells) + " not read");
    }
    addMappedRow(plan, reader.rowLine(), std::move(mapped.texts), std::move(mapped.categories), std::move(mapped.rest));
  };
  if (firstIsContact) planRow();
  while (readCsvRow(reader, row, own)) planRow();
}

std::string displayName(std::string_view name, std::string_view surname) {
  if (name.empty()) return surname.empty() ? "a contact without a name" : std::string(surname);
  std::string text(name);
  if (!surname.empty()) {
    text += ' ';
    text += surname;
  }
  return text;
}

template <typename Texts>
std::string displayName(const Texts& texts) {
  return displayName(texts[static_cast<std::size_t>(ContactField::Name)],
                     texts[static_cast<std::size_t>(ContactField::Surname)]);
}

// Who a duplicate key was first met with: a stored contact or a row.
struct KeyOwner {
  std::size_t row;
  std::int32_t id;
  bool stored;
};

// Texts met so far, each with a value: the duplicate keys of an import and
// its category names. Open addressing over one block of slots, a quarter of
// them left empty so that a probe ends soon, with the texts' bytes in an
// arena: a million texts cost no allocation each, and a lookup reads a few
// neighbouring slots instead of a chain of nodes spread over the heap.
template <typename Value>
class TextTable {
public:
  // Room for `most` texts, which the caller knows to be the most it keeps;
  // `fewer` when it is likely to keep far fewer, as most rows of a file name
  // the same few categories, and the slots are then used here and there.
  enum class Expect { Most, Fewer };
  TextTable(std::size_t most, LargeArena& texts, Expect expect = Expect::Most) : m_texts(texts), m_most(most) {
    if (most >= UINT32_MAX / 2) throw std::length_error("too many texts to compare");
    m_size = most + most / 3 + 16;
    // Fresh memory reads as zero: every slot starts empty.
    m_memory = LargeBuffer(m_size * sizeof(Slot), expect == Expect::Most);
    m_slots = new (m_memory.data()) Slot[m_size];
  }
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;
  // The slots hold where the texts are, not the texts, which the arena wipes:
  // wiping the slots would only fill in the pages never used.
  ~TextTable() { m_memory.shrink(0); }

  // Whether it holds as many texts as it was made for.
  bool full() const { return m_count == m_most; }

  // The value kept for `text`, or nullptr.
  Value* find(std::string_view text) {
    Slot& slot = slotFor(text, hashOf(text));
    return slot.tag == 0 ? nullptr : &slot.value;
  }
  // The value kept for `text`, or nullptr once `value` is kept for it.
  Value* findOrKeep(std::string_view text, const Value& value) {
    bool kept = false;
    Value& found = findOrMake(text, [&value, &kept] {
      kept = true;
      return value;
    });
    return kept ? nullptr : &found;
  }
  // The value kept for `text`, or the one `make()` gives, kept for it then;
  // nothing is kept when make() throws. make() may use other tables.
  template <typename Make>
  Value& findOrMake(std::string_view text, Make make) {
    if (text.size() > UINT32_MAX) throw std::length_error("a text to compare is longer than 4 GiB");
    const std::size_t hash = hashOf(text);
    Slot& slot = slotFor(text, hash);
    if (slot.tag != 0) return slot.value;
    if (m_count == m_most) throw std::logic_error("more texts than their table was made for");
    const Value value = make();
    slot = Slot{m_texts.keep(text).data(), static_cast<std::uint32_t>(text.size()), tagOf(hash), value};
    ++m_count;
    return slot.value;
  }

private:
  struct Slot {
    const char* text;
    std::uint32_t length;
    std::uint32_t tag;  // zero while the slot is empty
    Value value;
  };
  static_assert(std::is_trivially_default_constructible_v<Slot> && std::is_trivially_destructible_v<Slot>);

  static std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }
  static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash) | 1U; }

  // The slot that holds `text`, or the empty one where it would go. The
  // hash's high bits pick the first slot (the table has fewer than 2^32), its
  // low bits make the tag.
  Slot& slotFor(std::string_view text, std::size_t hash) {
    const std::uint32_t tag = tagOf(hash);
    std::size_t i = ((hash >> 32) * m_size) >> 32;
    for (;; i = i + 1 == m_size ? 0 : i + 1) {
      Slot& slot = m_slots[i];
      if (slot.tag == 0 || (slot.tag == tag && std::string_view(slot.text, slot.length) == text)) return slot;
    }
  }

  LargeArena& m_texts;
  std::size_t m_most;
  LargeBuffer m_memory;
  Slot* m_slots = nullptr;
  std::size_t m_size = 0;
  std::size_t m_count = 0;
};

// The first match wins: a stored contact before an earlier row, and email,
// then cellphone, then name. Of two rows, the same UID makes duplicates,
// and different UIDs never do.
class DuplicateFinder {
public:
  // `most`: how many contacts and rows there are at most.
  explicit DuplicateFinder(std::size_t most)
      : m_tables{{{most, m_keys}, {most, m_keys}, {most, m_keys}}},
        m_uids(most, m_keys, TextTable<KeyOwner>::Expect::Fewer) {}

  void addStored(const Contact& contact) {
    const ContactTexts& texts = contact.texts();
    auto text = [&texts](ContactField field) -> std::string_view { return texts[static_cast<std::size_t>(field)]; };
    const DuplicateKeys keys = keysOf(text(ContactField::Email), text(ContactField::MobileTelephone),
                                      text(ContactField::Name), text(ContactField::Surname));
    const std::string* const keyTexts[] = {&keys.email, &keys.cellphone, &keys.fullName};
    for (std::size_t k = 0; k < 3; ++k) {
      if (!keyTexts[k]->empty()) (void)m_tables[k].findOrKeep(*keyTexts[k], KeyOwner{0, contact.id(), true});
    }
  }

  // Keeps the row's reason, if any, in `memory`.
  void check(ImportRow& row, std::size_t index, const std::vector<ImportRow>& rows,
             const std::unordered_map<std::int32_t, std::string>& storedNames, LargeArena& memory) {
    const DuplicateKeys keys = keysOf(row.texts[ContactField::Email], row.texts[ContactField::MobileTelephone],
                                      row.texts[ContactField::Name], row.texts[ContactField::Surname]);
    const std::string* const texts[] = {&keys.email, &keys.cellphone, &keys.fullName};
    const char* const what[] = {"same email as ", "same cellphone as ", "same name and surname as "};
    // Each key is looked up and, when new, kept for the rows that follow; a
    // key already kept keeps its first owner.
    const KeyOwner* owners[3] = {};
    for (std::size_t k = 0; k < 3; ++k) {
      if (!texts[k]->empty()) owners[k] = m_tables[k].findOrKeep(*texts[k], KeyOwner{index, 0, false});
    }
    const KeyOwner* sameUid = row.uid.empty() ? nullptr : m_uids.findOrKeep(row.uid, KeyOwner{index, 0, false});
    for (int pass = 0; pass < 2 && !row.isDuplicate(); ++pass) {
      if (pass == 1 && sameUid != nullptr) {
        markDuplicate(row, *sameUid, "same UID as ", rows, storedNames, memory);
        break;
      }
      for (std::size_t k = 0; k < 3; ++k) {
        const KeyOwner* owner = owners[k];
        if (owner == nullptr || owner->stored != (pass == 0)) continue;
        if (!owner->stored && !row.uid.empty() && !rows[owner->row].uid.empty() && rows[owner->row].uid != row.uid) {
          continue;
        }
        markDuplicate(row, *owner, what[k], rows, storedNames, memory);
        break;
      }
    }
  }

private:
  struct Text {
    const char* data;
    std::size_t size;
  };

  void markDuplicate(ImportRow& row, const KeyOwner& owner, const char* what, const std::vector<ImportRow>& rows,
                     const std::unordered_map<std::int32_t, std::string>& storedNames, LargeArena& memory) {
    m_reason = what;
    if (owner.stored) {
      row.duplicateOfStored = owner.id;
      m_reason += storedNames.at(owner.id);
    } else {
      row.duplicateOfRow = owner.row;
      m_reason += displayName(rows[owner.row].texts);
      m_reason += " at line ";
      m_reason += std::to_string(rows[owner.row].line);
      m_reason += " of the file";
    }
    row.duplicateReason = memory.keep(m_reason);
  }

  // Names and surnames repeat, and folding one with accents takes long:
  // each is folded once, the first many thousands of them remembered.
  std::string_view folded(std::string_view text, std::string& scratch) {
    if (const Text* known = m_folds.find(text)) return {known->data, known->size};
    if (m_folds.full()) {
      scratch = foldForComparison(text);
      return scratch;
    }
    const std::string_view kept = m_keys.keep(foldForComparison(text));
    (void)m_folds.findOrKeep(text, Text{kept.data(), kept.size()});
    return kept;
  }

  DuplicateKeys keysOf(std::string_view email, std::string_view cellphone, std::string_view name,
                       std::string_view surname) {
    return duplicateKeysOfFoldedNames(email, cellphone, folded(name, m_foldedName), folded(surname, m_foldedSurname));
  }

  static constexpr std::size_t kFoldsKept = 65536;

  LargeArena m_keys;
  // Email, cellphone, name.
  std::array<TextTable<KeyOwner>, 3> m_tables;
  // The first row of each UID.
  TextTable<KeyOwner> m_uids;
  TextTable<Text> m_folds{kFoldsKept, m_keys, TextTable<Text>::Expect::Fewer};
  std::string m_foldedName;
  std::string m_foldedSurname;
  std::string m_reason;
};

// How many category names the rows give in all, the same ones counted again.
std::size_t categoryNameCount(const ImportPlan& plan) {
  std::size_t count = 0;
  for (const ImportRow& row : plan.rows) count += row.categories.size();
  return count;
}

void findDuplicatesAndCategories(ContactStore& store, ImportPlan& plan) {
  const std::vector<Category> categories = store.allCategories();
  const std::size_t names = categoryNameCount(plan);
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
  const std::vector<Contact> stored = store.allContacts();
  DuplicateFinder finder(stored.size() + plan.rows.size());
  std::unordered_map<std::int32_t, std::string> storedNames;
  storedNames.reserve(stored.size());
  for (const Contact& contact : stored) {
    finder.addStored(contact);
    storedNames.emplace(contact.id(), displayName(contact.texts()));
  }
  for (std::size_t i = 0; i < plan.rows.size(); ++i)
    finder.check(plan.rows[i], i, plan.rows, storedNames, *plan.memory);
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
  findDuplicatesAndCategories(store, plan);
  return plan;
}

// The stored category for a name, created when the store has it in no letter
// case; names seen before are answered from memory.
class CategoryResolver {
public:
  // `names`: how many category names the rows give in all.
  CategoryResolver(ContactStore& store, std::size_t names) : CategoryResolver(store, store.allCategories(), names) {}

  Category resolve(const std::string& name) {
    const std::int32_t id = m_exact.findOrMake(name, [this, &name] {
      return m_folded.findOrMake(foldedName(name), [this, &name] {
        const std::int32_t created = m_store.addCategory(name);
        ++m_created;
        return created;
      });
    });
    return Category(name, id);
  }

  std::size_t created() const { return m_created; }

private:
  CategoryResolver(ContactStore& store, const std::vector<Category>& categories, std::size_t names)
      : m_store(store),
        m_exact(categories.size() + names, m_texts, TextTable<std::int32_t>::Expect::Fewer),
        m_folded(categories.size() + names, m_texts, TextTable<std::int32_t>::Expect::Fewer) {
    for (const Category& category : categories) {
      (void)m_exact.findOrKeep(category.name(), category.id());
      (void)m_folded.findOrKeep(foldedName(category.name()), category.id());
    }
  }

  ContactStore& m_store;
  LargeArena m_texts;
  TextTable<std::int32_t> m_exact;
  TextTable<std::int32_t> m_folded;
  std::size_t m_created = 0;
};

// The categories of one contact, each once however many the row names: the
// few a row usually has are scanned, many are looked up by id.
class LinkedCategories {
public:
  explicit LinkedCategories(std::vector<Category> categories) : m_list(std::move(categories)) {
    if (m_list.size() > kScanned) indexAll();
  }

  void add(Category category) {
    if (!m_ids.empty()) {
      if (m_ids.insert(category.id()).second) m_list.push_back(std::move(category));
      return;
    }
    const bool linked =
        std::any_of(m_list.begin(), m_list.end(), [&category](const Category& c) { return c.id() == category.id(); });
    if (linked) return;
    m_list.push_back(std::move(category));
    if (m_list.size() > kScanned) indexAll();
  }

  // Starts over with `first` alone, keeping the room taken so far.
  void restart(const Category& first) {
    m_list.clear();
    m_ids.clear();
    m_list.push_back(first);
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

ContactTextViews PackedContactTexts::views() const {
  ContactTextViews views;
  for (std::size_t i = 0; i < kContactTextCount; ++i) views[i] = (*this)[i];
  return views;
}

std::size_t ImportPlan::duplicateCount() const {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const ImportRow& row) { return row.isDuplicate(); }));
}

ImportPlan planImport(ContactStore& store, const std::string& fileName) { return plan(store, fileName, nullptr); }

ImportPlan planImport(ContactStore& store, const std::string& fileName, const CsvReading& reading) {
  return plan(store, fileName, &reading);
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
  const std::size_t names = categoryNameCount(plan);
  // Every category linked, as often as it is: counted once at the end.
  std::vector<std::int32_t> categoriesUsed;
  categoriesUsed.reserve(names + plan.rows.size());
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
  CategoryResolver categories(store, names);
  const Category general = categories.resolve(kGeneralCategoryName);
  // The contact each row ended in, and the new id of each contact replaced.
  std::vector<std::optional<std::int32_t>> rowContact(plan.rows.size());
  // One for all rows, so that each row does not allocate its own.
  LinkedCategories linked({general});
  std::unordered_map<std::int32_t, std::int32_t> replaced;
  auto current = [&replaced](std::int32_t id) {
    for (auto next = replaced.find(id); next != replaced.end(); next = replaced.find(id)) id = next->second;
    return id;
  };

  for (std::size_t i = 0; i < plan.rows.size(); ++i) {
    const ImportRow& row = plan.rows[i];
    // The plan's texts as they are, unless the rest goes into the comments.
    ContactTextViews texts = row.texts.views();
    std::string comments;
    if (options.keepRestInComments && !row.rest.empty()) {
      std::string_view& commentsField = texts[static_cast<std::size_t>(ContactField::Comments)];
      comments = commentsField;
      for (const std::string& line : row.rest) {
        if (!comments.empty()) comments += '\n';
        comments += line;
      }
      commentsField = comments;
    }
    linked.restart(general);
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
    for (const Category& category : linked.list()) categoriesUsed.push_back(category.id());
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
  std::sort(categoriesUsed.begin(), categoriesUsed.end());
  summary.categoriesUsed =
      static_cast<std::size_t>(std::unique(categoriesUsed.begin(), categoriesUsed.end()) - categoriesUsed.begin());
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
