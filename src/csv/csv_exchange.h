#pragma once

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class ContactStore;
class Contact;

// The fixed layout of exported and imported files: the thirteen contact texts
// in field order, then the contact's category names joined with '#'.
inline constexpr std::size_t kCsvColumnCount = 14;
inline constexpr std::size_t kCsvCategoriesColumn = 13;
inline constexpr char kCategoryNameSeparator = '#';
inline constexpr std::array<std::string_view, kCsvColumnCount> kCsvHeader = {
    "Name",           "Surname", "Nickname", "Telephone", "Mobile phone", "Address",  "City",
    "State-province", "Country", "Zip",      "Email",     "Webpage",      "Comments", "Categories",
};

inline constexpr const char* kCsvNotWellFormedMessage =
    QT_TRANSLATE_NOOP("tolvane::Messages", "The imported CSV file is not well formatted");

// Which contacts an export writes, as chosen in the export options window.
enum class ExportChoice {
  AllContacts,
  ContactsOfCategories,  // those in at least one of `categoryNames`
  CheckedContacts,       // those whose id is in `contactIds`
};

struct ExportSelection {
  ExportChoice choice = ExportChoice::AllContacts;
  // The ticked category names; a contact's category must have exactly one of
  // these names, letter case counting.
  std::vector<std::string> categoryNames;
  // The ids of the checked rows of the main window's contacts list.
  std::vector<std::int32_t> contactIds;
};

// Writes the selected contacts, in store order, after the header row. The
// bytes go to a temporary file beside `fileName` that replaces it only once
// complete, so a failed export leaves an existing file as it was. Throws
// std::system_error when the file cannot be written and std::runtime_error
// when the store is not connected (an empty file would look like success).
// `ownFiles` are the program's own files (settings and store), which an export
// never writes over.
void exportContactsToCsv(ContactStore& store, const std::string& fileName, const ExportSelection& selection,
                         const std::vector<std::string>& ownFiles);

// The contacts an export writes, in store order. Throws std::runtime_error
// when the store is not connected.
std::vector<Contact> selectContactsForExport(ContactStore& store, const ExportSelection& selection);

// Throws std::invalid_argument, with the text for the user, when `fileName` is
// one of the program's own files (settings and store), which an export never
// writes over.
void refuseProgramFile(const std::string& fileName, const std::vector<std::string>& ownFiles);

// The texts an import tells about a CSV file it cannot read.
std::string csvEncodingMessage(std::uint64_t line, std::uint64_t column);
std::string csvUnclosedQuoteMessage(std::uint64_t line);
std::string csvTooManyCellsMessage(std::uint64_t cells, std::uint64_t line);

}  // namespace tolvane
