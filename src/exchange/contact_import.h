#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/large_buffer.h"
#include "csv/csv_columns.h"
#include "store/contact.h"

namespace tolvane {

class ContactStore;

// What kind of file an import reads.
enum class ImportFormat {
  OwnCsv,      // the program's own fourteen columns, imported exactly as written
  OtherCsv,    // a header of another program, recognised by its names
  UnknownCsv,  // a header with no name known: the user maps the columns
  Vcard,
};

// What an import does with a row that may be a contact already stored or
// already met earlier in the file.
enum class DuplicateChoice { Skip, Add, Update };

// The thirteen texts of one contact one after the other in memory they do
// not own, the end of each beside them: a plan of a million rows costs
// little more than their bytes.
class PackedContactTexts {
public:
  // The text of a field.
  std::string_view operator[](std::size_t field) const {
    const std::uint32_t start = field == 0 ? 0 : m_ends[field - 1];
    return {m_bytes + start, m_ends[field] - start};
  }
  std::string_view operator[](ContactField field) const { return (*this)[static_cast<std::size_t>(field)]; }
  ContactTextViews views() const;

  // Copies the text of each field, `textOf(field index)`, into `memory`,
  // which must outlive these texts. Throws std::length_error when together
  // they pass 4 GiB.
  template <typename TextOf>
  void fill(LargeArena& memory, TextOf textOf) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < kContactTextCount; ++i) length += std::string_view(textOf(i)).size();
    if (length > UINT32_MAX) throw std::length_error("the texts of one contact are longer than 4 GiB");
    auto* const bytes = static_cast<char*>(memory.allocate(length, 1));
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < kContactTextCount; ++i) {
      const std::string_view text(textOf(i));
      std::char_traits<char>::copy(bytes + end, text.data(), text.size());
      end += static_cast<std::uint32_t>(text.size());
      m_ends[i] = end;
    }
    m_bytes = bytes;
  }
  void fill(LargeArena& memory, const ContactTexts& texts) {
    fill(memory, [&texts](std::size_t i) -> const std::string& { return texts[i]; });
  }

private:
  const char* m_bytes = "";
  std::array<std::uint32_t, kContactTextCount> m_ends{};
};

// A row of the file as it will be stored. Its texts and duplicate reason are
// kept in the memory of the plan it belongs to, and valid while that lives.
struct ImportRow {
  std::uint64_t line = 0;  // where it starts in the file, 1-based
  PackedContactTexts texts;
  std::vector<std::string> categories;  // as named in the file; "General" is added on import
  // One line per value that has no field, or that is longer than its field
  // and was cut to fit ("Telephone, cut to 30 characters: ...").
  std::vector<std::string> rest;
  // A card's UID, kept in the plan's memory: rows with different ones are
  // never duplicates of each other.
  std::string_view uid;
  // A possible duplicate: a stored contact, or an earlier row of the file.
  std::optional<std::int32_t> duplicateOfStored;
  std::optional<std::size_t> duplicateOfRow;
  std::string_view duplicateReason;  // "same email as Ann Lee"

  bool isDuplicate() const { return duplicateOfStored.has_value() || duplicateOfRow.has_value(); }
};

struct SkippedRow {
  std::uint64_t line = 0;
  std::string reason;
};

// Everything an import would do, worked out before anything is stored.
struct ImportPlan {
  // Where the rows keep their texts: a plan of a million rows fills it with
  // a few hundred megabytes at once, and it is wiped when the plan goes.
  // Copies of the plan share it.
  std::shared_ptr<LargeArena> memory = std::make_shared<LargeArena>();
  std::string fileName;
  ImportFormat format = ImportFormat::OwnCsv;
  CsvColumnMap columns;  // for the two kinds of other CSV
  // For the two kinds of other CSV: the first line was read as a contact, and
  // the columns are named "Column 1", "Column 2", ...
  bool firstLineIsContact = false;
  std::vector<ImportRow> rows;
  std::vector<SkippedRow> skipped;
  std::vector<std::string> newCategories;  // the names the store has in no letter case

  std::size_t duplicateCount() const;
  // How many category names the rows give in all, the same ones counted again.
  std::size_t categoryNameCount() const;
};

// The file cannot be imported at all; what() is the text for the user, and
// nothing was stored.
class ImportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads the whole file and works out what importing it would do: its format
// (by content: a vCard file begins with BEGIN:VCARD), the rows, the rows
// skipped and why, the categories to create and the possible duplicates
// (same email, same cellphone, or same name and surname, with letter case
// and accents folded) of stored contacts and of earlier rows. Stores nothing.
// Throws ImportError for a file that cannot be read as contacts.
[[nodiscard]] ImportPlan planImport(ContactStore& store, const std::string& fileName);
// How the user reads a CSV file of another program.
struct CsvReading {
  // Column i fills `(*fields)[i]`, or nothing; none: the columns are
  // recognised by the names in the first line.
  std::optional<std::vector<std::optional<ContactField>>> fields;
  // Whether the first line is a contact rather than column names; none: the
  // guess of csvLineLooksLikeContact.
  std::optional<bool> firstLineIsContact;
};
// The same for a CSV file read as the user chose; a file with the program's
// own header is read as another program's when the user chose fields or said
// that its first line is a contact.
[[nodiscard]] ImportPlan planImport(ContactStore& store, const std::string& fileName, const CsvReading& reading);

struct ImportOptions {
  DuplicateChoice duplicates = DuplicateChoice::Skip;
  // Appends each row's rest to its Comments, one line each.
  bool keepRestInComments = false;
};

struct ImportSummary {
  std::size_t added = 0;
  std::size_t updated = 0;
  std::size_t duplicatesSkipped = 0;
  std::size_t rowsSkipped = 0;
  std::size_t categoriesCreated = 0;
  // The categories the added and updated contacts are in now ("General" too).
  std::size_t categoriesUsed = 0;
  // The first few skipped lines of the plan, with their reasons.
  std::vector<SkippedRow> firstSkipped;
};

// How many skipped lines a summary names with their reasons.
inline constexpr std::size_t kSummarySkippedReasons = 3;

// Stores the plan in one transaction: all of it, or on any failure nothing
// (the error is thrown). Every contact is also in "General". Update replaces
// the fields the file has and keeps the stored ones it leaves empty, and adds
// the file's categories to the contact's.
[[nodiscard]] ImportSummary applyImport(ContactStore& store, const ImportPlan& plan, const ImportOptions& options);

// "4 contacts imported into 3 categories (2 new); 1 line skipped. 1 of them
// updated a stored contact. 2 duplicates skipped.", then a line per reason of
// firstSkipped ("Line 7: an empty line") and how many more there are.
std::string importSummaryText(const ImportSummary& summary);

}  // namespace tolvane
