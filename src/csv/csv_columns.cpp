/*
 * Turns rows of a contact CSV file into contact fields, category names and leftover lines. A
 * CsvColumnMap is made once, either from the header's names or from fields chosen by the user, and
 * gives a role to each column; mapCsvRow then applies it to one row at a time. Where several
 * columns could fill one field, the lowest rank with a value in that row wins, so the choice can
 * differ from row to row. A filled column that loses is kept as leftover text.
 */
#include "csv/csv_columns.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tolvane {
namespace {

using Kind = CsvColumnRole::Kind;

// One header name and the role it gives its column. A lower rank is preferred among columns for
// the same field. For an AddressPart the rank tells which address it continues. For the kinds
// FullName, MiddleName, Categories and Groups, mapCsvRow reads neither field nor rank, so their
// kName and 0 only fill the places.
struct KnownHeader {
  std::string_view name;  // lower case
  Kind kind;
  ContactField field;
  int rank;
};

constexpr ContactField kName = ContactField::Name;
constexpr ContactField kSurname = ContactField::Surname;
constexpr ContactField kNickname = ContactField::Nickname;
constexpr ContactField kTelephone = ContactField::Telephone;
constexpr ContactField kCellphone = ContactField::MobileTelephone;
constexpr ContactField kAddress = ContactField::Address;
constexpr ContactField kCity = ContactField::City;
constexpr ContactField kState = ContactField::StateProvince;
constexpr ContactField kCountry = ContactField::Country;
constexpr ContactField kZip = ContactField::Zip;
constexpr ContactField kEmail = ContactField::Email;
constexpr ContactField kWebpage = ContactField::Webpage;
constexpr ContactField kComments = ContactField::Comments;

// Home before business: an address book of people, not of firms.
constexpr std::array kKnownHeaders = {
    KnownHeader{"first name", Kind::Field, kName, 0},
    KnownHeader{"given name", Kind::Field, kName, 0},
    KnownHeader{"first", Kind::Field, kName, 1},
    KnownHeader{"middle name", Kind::MiddleName, kName, 0},
    KnownHeader{"additional name", Kind::MiddleName, kName, 0},
    KnownHeader{"last name", Kind::Field, kSurname, 0},
    KnownHeader{"family name", Kind::Field, kSurname, 0},
    KnownHeader{"surname", Kind::Field, kSurname, 1},
    KnownHeader{"last", Kind::Field, kSurname, 1},
    KnownHeader{"name", Kind::FullName, kName, 0},
    KnownHeader{"full name", Kind::FullName, kName, 0},
    KnownHeader{"display name", Kind::FullName, kName, 0},
    KnownHeader{"nickname", Kind::Field, kNickname, 0},
    KnownHeader{"nick name", Kind::Field, kNickname, 0},
    KnownHeader{"home phone", Kind::Field, kTelephone, 0},
    KnownHeader{"primary phone", Kind::Field, kTelephone, 1},
    KnownHeader{"telephone", Kind::Field, kTelephone, 1},
    KnownHeader{"phone", Kind::Field, kTelephone, 1},
    KnownHeader{"business phone", Kind::Field, kTelephone, 2},
    KnownHeader{"work phone", Kind::Field, kTelephone, 2},
    KnownHeader{"other phone", Kind::Field, kTelephone, 3},
    KnownHeader{"mobile phone", Kind::Field, kCellphone, 0},
    KnownHeader{"mobile number", Kind::Field, kCellphone, 0},
    KnownHeader{"cell phone", Kind::Field, kCellphone, 0},
    KnownHeader{"cellphone", Kind::Field, kCellphone, 0},
    KnownHeader{"mobile", Kind::Field, kCellphone, 1},
    KnownHeader{"home street", Kind::Field, kAddress, 0},
    KnownHeader{"home address", Kind::Field, kAddress, 0},
    KnownHeader{"address 1 - street", Kind::Field, kAddress, 0},
    KnownHeader{"home street 2", Kind::AddressPart, kAddress, 0},
    KnownHeader{"home address 2", Kind::AddressPart, kAddress, 0},
    KnownHeader{"address 1 - extended address", Kind::AddressPart, kAddress, 0},
    KnownHeader{"address", Kind::Field, kAddress, 1},
    KnownHeader{"street", Kind::Field, kAddress, 1},
    KnownHeader{"business street", Kind::Field, kAddress, 2},
    KnownHeader{"work address", Kind::Field, kAddress, 2},
    KnownHeader{"business street 2", Kind::AddressPart, kAddress, 2},
    KnownHeader{"work address 2", Kind::AddressPart, kAddress, 2},
    KnownHeader{"home city", Kind::Field, kCity, 0},
    KnownHeader{"address 1 - city", Kind::Field, kCity, 0},
    KnownHeader{"city", Kind::Field, kCity, 1},
    KnownHeader{"business city", Kind::Field, kCity, 2},
    KnownHeader{"work city", Kind::Field, kCity, 2},
    KnownHeader{"home state", Kind::Field, kState, 0},
    KnownHeader{"address 1 - region", Kind::Field, kState, 0},
    KnownHeader{"state", Kind::Field, kState, 1},
    KnownHeader{"state-province", Kind::Field, kState, 1},
    KnownHeader{"province", Kind::Field, kState, 1},
    KnownHeader{"region", Kind::Field, kState, 1},
    KnownHeader{"business state", Kind::Field, kState, 2},
    KnownHeader{"work state", Kind::Field, kState, 2},
    KnownHeader{"home postal code", Kind::Field, kZip, 0},
    KnownHeader{"home zipcode", Kind::Field, kZip, 0},
    KnownHeader{"home zip", Kind::Field, kZip, 0},
    KnownHeader{"address 1 - postal code", Kind::Field, kZip, 0},
    KnownHeader{"postal code", Kind::Field, kZip, 1},
    KnownHeader{"zip", Kind::Field, kZip, 1},
    KnownHeader{"zip code", Kind::Field, kZip, 1},
    KnownHeader{"zipcode", Kind::Field, kZip, 1},
    KnownHeader{"business postal code", Kind::Field, kZip, 2},
    KnownHeader{"work zipcode", Kind::Field, kZip, 2},
    KnownHeader{"home country/region", Kind::Field, kCountry, 0},
    KnownHeader{"home country", Kind::Field, kCountry, 0},
    KnownHeader{"address 1 - country", Kind::Field, kCountry, 0},
    KnownHeader{"country", Kind::Field, kCountry, 1},
    KnownHeader{"country/region", Kind::Field, kCountry, 1},
    KnownHeader{"business country/region", Kind::Field, kCountry, 2},
    KnownHeader{"work country", Kind::Field, kCountry, 2},
    KnownHeader{"e-mail address", Kind::Field, kEmail, 0},
    KnownHeader{"email address", Kind::Field, kEmail, 0},
    KnownHeader{"primary email", Kind::Field, kEmail, 0},
    KnownHeader{"e-mail 1 - value", Kind::Field, kEmail, 0},
    KnownHeader{"email", Kind::Field, kEmail, 1},
    KnownHeader{"e-mail", Kind::Field, kEmail, 1},
    KnownHeader{"web page", Kind::Field, kWebpage, 0},
    KnownHeader{"webpage", Kind::Field, kWebpage, 0},
    KnownHeader{"website", Kind::Field, kWebpage, 0},
    KnownHeader{"web page 1", Kind::Field, kWebpage, 0},
    KnownHeader{"personal web page", Kind::Field, kWebpage, 0},
    KnownHeader{"website 1 - value", Kind::Field, kWebpage, 0},
    KnownHeader{"business web page", Kind::Field, kWebpage, 1},
    KnownHeader{"notes", Kind::Field, kComments, 0},
    KnownHeader{"note", Kind::Field, kComments, 0},
    KnownHeader{"comments", Kind::Field, kComments, 1},
    KnownHeader{"categories", Kind::Categories, kName, 0},
    KnownHeader{"group membership", Kind::Groups, kName, 0},
    KnownHeader{"labels", Kind::Groups, kName, 0},
};

// Trims spaces and tabs and lowers the case, so that headers can be compared with the table's
// names, which must be lower case themselves. A cell of blanks alone gives the empty text.
std::string normalised(std::string_view header) {
  const std::size_t first = header.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  header = header.substr(first, header.find_last_not_of(" \t") - first + 1);
  std::string out(header);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // the bytes of UTF-8 text can be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "phone 2 - value" gives 2 for the prefix "phone ".
std::optional<std::string> numberedColumn(const std::string& header, std::string_view prefix, std::string_view suffix) {
  // The "<=" asks for at least one character between prefix and suffix. It also keeps the two from
  // overlapping and the subtraction below from wrapping around.
  if (header.size() <= prefix.size() + suffix.size() || header.compare(0, prefix.size(), prefix) != 0 ||
      header.compare(header.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  std::string number = header.substr(prefix.size(), header.size() - prefix.size() - suffix.size());
  if (!std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  // Returned as text, not as a number, so the caller can rebuild the exact header of the matching
  // type column, leading zeros included.
  return number;
}

// Splits a cell at the separator and adds the trimmed names that are not in the list yet. As the
// list is shared by all category and group columns of a row, a name found in two of them is added
// once.
void addNames(const std::string& cell, std::string_view separator, bool skipSystemGroups,
              std::vector<std::string>& names) {
  std::size_t start = 0;
  // A cell that ends in a separator gives one more, empty piece, which is dropped below. After the
  // last piece start lies past the size, which ends the loop.
  while (start <= cell.size()) {
    std::size_t end = cell.find(separator, start);
    if (end == std::string::npos) end = cell.size();
    std::string name = cell.substr(start, end - start);
    // '#' separates category names in the program's own files.
    name.erase(std::remove(name.begin(), name.end(), '#'), name.end());
    const std::size_t first = name.find_first_not_of(" \t");
    if (first != std::string::npos) {
      name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
      // Tested on the trimmed name, so a blank after the separator does not hide the leading "* ".
      const bool system = skipSystemGroups && name.rfind("* ", 0) == 0;
      if (!system && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    start = end + separator.size();
  }
}

// Asks for something on both sides of the first "@" and no blank anywhere; it is a hint about the
// cell's kind, not a check of the address.
bool isEmailAddress(std::string_view cell) {
  const std::size_t at = cell.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < cell.size() &&
         cell.find_first_of(" \t") == std::string_view::npos;
}

// Digits with the marks numbers are written with: "+33 6 12-34", "(555) 0100".
// Three digits at least, so that a "No." or a lone "1" is not taken for one.
bool isPhoneLike(std::string_view cell) {
  int digits = 0;
  for (const char c : cell) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      ++digits;
    } else if (std::string_view(" +-./()").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return digits >= 3;
}

// The prefixes are lower case, so the caller passes normalised text.
bool isWebAddress(std::string_view cell) {
  return cell.starts_with("http://") || cell.starts_with("https://") || cell.starts_with("www.");
}

// Takes its own copy to lower the case in. Searching for a part of the text lets longer labels
// match too, such as "Work Mobile".
bool isCellType(std::string type) {
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type.find("mobile") != std::string::npos || type.find("cell") != std::string::npos;
}

}  // namespace

// A lone phone type column counts as well, since its kind is not Unused.
bool CsvColumnMap::recognisesAny() const {
  return std::any_of(roles.begin(), roles.end(), [](const CsvColumnRole& role) { return role.kind != Kind::Unused; });
}

CsvColumnMap recogniseCsvHeader(const CsvRow& header) {
  CsvColumnMap map;
  map.header = header;
  map.roles.resize(header.size());
  std::vector<std::string> names;
  // All names are normalised before any role is given, because a phone's type column may stand
  // before or after its value column.
  for (const std::string& cell : header) names.push_back(normalised(cell));
  for (std::size_t i = 0; i < names.size(); ++i) {
    CsvColumnRole& role = map.roles[i];
    for (const KnownHeader& known : kKnownHeaders) {
      if (names[i] == known.name) {
        role = {known.kind, known.field, known.rank, 0};
        break;
      }
    }
    if (role.kind != Kind::Unused) continue;
    // "Phone 1 - Type" names the kind of "Phone 1 - Value".
    if (const std::optional<std::string> number = numberedColumn(names[i], "phone ", " - value")) {
      const auto type = std::find(names.begin(), names.end(), "phone " + *number + " - type");
      role.kind = Kind::PhoneValue;
      // Starting at 10 puts numbered phones behind the table's named ones, whose ranks end at 3:
      // "Phone 2 - Value" gets 12. Cutting to six digits keeps std::stoi within the range of int,
      // and numberedColumn has made sure there is at least one digit.
      role.rank = 10 + std::stoi(number->substr(0, 6));
      // Without a type column the value column names itself. mapCsvRow then looks for "mobile" or
      // "cell" in the number's own cell, and a plain number goes to the telephone field.
      role.typeColumn = type == names.end() ? i : static_cast<std::size_t>(type - names.begin());
    } else if (numberedColumn(names[i], "phone ", " - type")) {
      role.kind = Kind::PhoneType;
    }
  }
  return map;
}

// Tells whether a first line is data rather than a header. One recognised column name is enough to
// make it a header; otherwise one cell that looks like an e-mail address, a phone number or a web
// address makes it a contact.
bool csvLineLooksLikeContact(const CsvRow& line) {
  if (recogniseCsvHeader(line).recognisesAny()) return false;
  return std::any_of(line.begin(), line.end(), [](const std::string& cell) {
    const std::string text = normalised(cell);
    return isEmailAddress(text) || isPhoneLike(text) || isWebAddress(text);
  });
}

CsvRow numberedCsvColumns(std::size_t count) {
  CsvRow names;
  names.reserve(count);
  // Counted from 1, as mapCsvRow does for cells past the header.
  for (std::size_t i = 0; i < count; ++i) names.push_back("Column " + std::to_string(i + 1));
  return names;
}

CsvColumnMap chosenCsvColumns(const CsvRow& header, const std::vector<std::optional<ContactField>>& fields) {
  CsvColumnMap map;
  map.header = header;
  map.roles.resize(header.size());
  for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) {
    // The column's position serves as its rank, so when two columns are chosen for one field, the
    // leftmost with a value in the row wins. Columns without a choice keep their default role.
    if (fields[i]) map.roles[i] = {Kind::Field, *fields[i], static_cast<int>(i), 0};
  }
  return map;
}

// A known debt: to be split with its own tests; new code stays under the threshold.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
CsvMappedRow mapCsvRow(const CsvColumnMap& map, const CsvRow& row) {
  CsvMappedRow mapped;
  // rankOf holds the best rank offered so far for each field, with INT32_MAX for none, and
  // columnOf the column that offered it. columnOf means nothing while the rank is still INT32_MAX.
  std::array<int, kContactTextCount> rankOf;
  rankOf.fill(INT32_MAX);
  std::array<std::size_t, kContactTextCount> columnOf{};
  std::string fullName, middleName;
  // Marks the columns whose content has been dealt with; a filled one left unmarked ends up in
  // mapped.rest.
  std::vector<bool> used(map.roles.size(), false);

  auto offer = [&](std::size_t column, ContactField field, int rank) {
    const auto f = static_cast<std::size_t>(field);
    // Strictly less, so the column further left wins between equal ranks.
    if (rank < rankOf[f]) {
      rankOf[f] = rank;
      columnOf[f] = column;
    }
  };
  for (std::size_t i = 0; i < map.roles.size(); ++i) {
    const CsvColumnRole& role = map.roles[i];
    const std::string& cell = csvCell(row, i);
    // Empty cells are skipped before they can offer anything: with "Home Phone" empty, a filled
    // "Business Phone" gets the telephone field in spite of its higher rank.
    if (cell.empty()) continue;
    switch (role.kind) {
      case Kind::Field:
        offer(i, role.field, role.rank);
        break;
      case Kind::PhoneValue:
        // Decided for each row, since the type cell can differ from one contact to the next.
        offer(i, isCellType(csvCell(row, role.typeColumn)) ? kCellphone : kTelephone, role.rank);
        break;
      case Kind::FullName:
        if (fullName.empty()) fullName = cell;
        used[i] = true;
        break;
      case Kind::MiddleName:
        middleName = cell;
        used[i] = true;
        break;
      case Kind::Categories: {
        // ";" between names, or the program's own "#".
        std::string names = cell;
        // Has to happen before addNames, which removes "#" from names: "Friends#Work" would
        // otherwise become the single name "FriendsWork".
        std::replace(names.begin(), names.end(), '#', ';');
        addNames(names, ";", false, mapped.categories);
        used[i] = true;
        break;
      }
      case Kind::Groups:
        addNames(cell, " ::: ", true, mapped.categories);
        used[i] = true;
        break;
      case Kind::PhoneType:
        used[i] = true;
        break;
      // Left unmarked for now: whether a further street line belongs to the address is known only
      // when every column has made its offer.
      case Kind::AddressPart:
      case Kind::Unused:
        break;
    }
  }
  // Copies the winners once all offers are in. Only the winning column is marked, so a second
  // phone number, for example, stays unmarked and is kept in mapped.rest.
  for (std::size_t f = 0; f < kContactTextCount; ++f) {
    if (rankOf[f] == INT32_MAX) continue;
    mapped.texts[f] = csvCell(row, columnOf[f]);
    used[columnOf[f]] = true;
  }
  // Further street lines of the address that was taken.
  const auto address = static_cast<std::size_t>(kAddress);
  for (std::size_t i = 0; i < map.roles.size(); ++i) {
    const CsvColumnRole& role = map.roles[i];
    // Equal ranks tie a street line to its own address. If "Home Street" is empty and "Business
    // Street" was taken with rank 2, "Home Street 2" with rank 0 is not appended and goes to
    // mapped.rest. With no address taken, the rank is INT32_MAX, which none of the table's ranks
    // equals.
    if (role.kind != Kind::AddressPart || csvCell(row, i).empty() || rankOf[address] != role.rank) continue;
    mapped.texts[address] += ", " + csvCell(row, i);
    used[i] = true;
  }
  std::string& name = mapped.texts[static_cast<std::size_t>(kName)];
  std::string& surname = mapped.texts[static_cast<std::size_t>(kSurname)];
  // "Anna" and "Maria" give "Anna Maria"; a middle name alone becomes the name. This comes before
  // the full name is considered, so a middle name also keeps the full name from being used.
  if (!middleName.empty()) name += name.empty() ? middleName : " " + middleName;
  if (name.empty() && !fullName.empty()) {
    // Splits at the last space: "Anna Maria Berg" gives the surname "Berg" and the name "Anna
    // Maria".
    const std::size_t space = fullName.find_last_of(' ');
    if (surname.empty() && space != std::string::npos && space > 0) {
      surname = fullName.substr(space + 1);
      // Searching back from the space drops a run of several spaces before the surname.
      name = fullName.substr(0, fullName.find_last_not_of(' ', space) + 1);
    } else {
      // A single word, or a full name beside a surname column that has a value, is taken whole.
      name = fullName;
    }
  }
  // Runs after all the steps that mark columns, so that nothing already placed in a field is
  // repeated here.
  for (std::size_t i = 0; i < map.roles.size(); ++i) {
    if (used[i] || csvCell(row, i).empty()) continue;
    mapped.rest.push_back(csvCell(map.header, i) + ": " + csvCell(row, i));
  }
  // Cells past the header have no name.
  for (std::size_t i = map.roles.size(); i < row.size(); ++i) {
    if (!row[i].empty()) mapped.rest.push_back("Column " + std::to_string(i + 1) + ": " + row[i]);
  }
  return mapped;
}

}  // namespace tolvane
