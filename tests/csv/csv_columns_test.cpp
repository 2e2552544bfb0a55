/*
 * Checks how the columns of a foreign CSV file become the program's contact fields. A header goes
 * through recogniseCsvHeader, or through chosenCsvColumns when the user assigns the columns, and
 * the resulting map is applied to a data row by mapCsvRow. The outcome has three parts: the field
 * texts, the categories, and the rest, which keeps values that found no field. A last test covers
 * the guess whether a first line is a header or already a contact.
 */
#include "csv/csv_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// One header and data row as some program exports them, with the mapping expected from them.
struct Producer {
  const char* what;
  CsvRow header;
  CsvRow row;
  ContactTexts texts;  // name, surname, nickname, telephone, cellphone, address, city, state, country, ZIP, email,
                       // webpage, comments
  std::vector<std::string> categories;
  // Cells that found no field, each as "header: value" in column order. Empty cells leave no
  // entry.
  std::vector<std::string> rest;
};

// Each case pins down choices between competing columns. Given and additional names join into the
// name ("Ana" and "Lucía"), and the full name is then dropped, not kept in the rest. With no
// separate name parts, the full name splits at its last space: "Mary Ann  van Dyke" gives "Mary
// Ann  van" and "Dyke", inner double space kept. A home phone wins over a business phone, which
// then goes to the rest, but a work phone fills the field when there is no home phone.
TEST(CsvColumns, EachProducersHeaderMapsOntoTheFields) {
  // Some literals are split after an escape because a hex escape takes in every hex digit that
  // follows: "\xAD" directly before "a" would be read as one larger number. Category separators
  // differ by case: " ::: " in the first, where the "* myContacts" entry is dropped, ";" in the
  // second and "#" in the last.
  const std::vector<Producer> cases = {
      {"webmail address book",
       {"Name",
        "Given Name",
        "Additional Name",
        "Family Name",
        "Nickname",
        "Notes",
        "Group Membership",
        "E-mail 1 - Type",
        "E-mail 1 - Value",
        "E-mail 2 - Type",
        "E-mail 2 - Value",
        "Phone 1 - Type",
        "Phone 1 - Value",
        "Phone 2 - Type",
        "Phone 2 - Value",
        "Address 1 - Street",
        "Address 1 - City",
        "Address 1 - Region",
        "Address 1 - Postal Code",
        "Address 1 - Country",
        "Website 1 - Value"},
       {"Ana Luc\xC3\xAD"
        "a Garc\xC3\xAD"
        "a",
        "Ana",
        "Luc\xC3\xAD"
        "a",
        "Garc\xC3\xAD"
        "a",
        "Anita",
        "Met in Madrid",
        "Familia ::: * myContacts ::: Amigos",
        "* Home",
        "ana@casa.example",
        "Work",
        "ana@work.example",
        "Home",
        "+34 91 555 0100",
        "Mobile",
        "+34 600 555 0199",
        "Calle Mayor 5",
        "Madrid",
        "Madrid",
        "28013",
        "Espa\xC3\xB1"
        "a",
        "https://ana.example.es/"},
       {"Ana Luc\xC3\xAD"
        "a",
        "Garc\xC3\xAD"
        "a",
        "Anita", "+34 91 555 0100", "+34 600 555 0199", "Calle Mayor 5", "Madrid", "Madrid",
        "Espa\xC3\xB1"
        "a",
        "28013", "ana@casa.example", "https://ana.example.es/", "Met in Madrid"},
       {"Familia", "Amigos"},
       {"E-mail 1 - Type: * Home", "E-mail 2 - Type: Work", "E-mail 2 - Value: ana@work.example"}},
      {"desktop mail client with business columns",
       {"First Name", "Middle Name", "Last Name", "Business Phone", "Home Phone", "Mobile Phone", "Home Street",
        "Home Street 2", "Home City", "Home State", "Home Postal Code", "Home Country/Region", "E-mail Address",
        "Web Page", "Notes", "Categories", "Birthday"},
       {"John", "Q.", "Public", "+1 555 0101", "+1 555 0102", "+1 555 0103", "1 Main St", "Apt 2", "Springfield", "IL",
        "62701", "USA", "john@example.com", "https://john.example.com", "Line 1\nLine 2", "Friends;Work", "1970-01-01"},
       {"John Q.", "Public", "", "+1 555 0102", "+1 555 0103", "1 Main St, Apt 2", "Springfield", "IL", "USA", "62701",
        "john@example.com", "https://john.example.com", "Line 1\nLine 2"},
       {"Friends", "Work"},
       {"Business Phone: +1 555 0101", "Birthday: 1970-01-01"}},
      {"mail client address book, columns shuffled and upper case",
       {"PRIMARY EMAIL", "Display Name", "Last Name", "First Name", "Nickname", "Work Phone", "Mobile Number",
        "Home Address", "Home Address 2", "Home City", "Home State", "Home ZipCode", "Home Country", "Web Page 1",
        "Notes", "Secondary Email"},
       {"sven@example.se", "Sven Ek", "Ek", "Sven", "", "08 555 01", "070 555 02", "Storgatan 1", "", "Stockholm", "",
        "111 22", "Sverige", "", "", "s@other.example"},
       {"Sven", "Ek", "", "08 555 01", "070 555 02", "Storgatan 1", "Stockholm", "", "Sverige", "111 22",
        "sven@example.se", "", ""},
       {},
       {"Secondary Email: s@other.example"}},
      {"only a full name",
       {"Display Name", "Email"},
       {"Mary Ann  van Dyke", "m@example.org"},
       {"Mary Ann  van", "Dyke", "", "", "", "", "", "", "", "", "m@example.org", "", ""},
       {},
       {}},
      {"the program's own names in another order",
       {"Surname", "Name", "Mobile phone", "Zip", "State-province", "Webpage", "Comments", "Categories"},
       {"Lee", "Ann", "+1 555", "12345", "Ohio", "w", "c", "General#Chess club"},
       {"Ann", "Lee", "", "", "+1 555", "", "", "Ohio", "", "12345", "", "w", "c"},
       {"General", "Chess club"},
       {}},
  };
  for (const Producer& c : cases) {
    SCOPED_TRACE(c.what);
    // The map depends on the header alone, so one map serves all the rows below that header.
    const CsvColumnMap map = recogniseCsvHeader(c.header);
    EXPECT_TRUE(map.recognisesAny());
    const CsvMappedRow mapped = mapCsvRow(map, c.row);
    EXPECT_EQ(mapped.texts, c.texts);
    EXPECT_EQ(mapped.categories, c.categories);
    EXPECT_EQ(mapped.rest, c.rest);
  }
}

TEST(CsvColumns, AnUnknownHeaderIsMappedByTheUsersChoice) {
  const CsvRow header = {"Vorname", "Nachname", "Handy", "Extra"};
  EXPECT_FALSE(recogniseCsvHeader(header).recognisesAny());

  // Choices go by position. Only three are given for four columns, so "Extra" has no field.
  const CsvColumnMap map =
      chosenCsvColumns(header, {ContactField::Name, ContactField::Surname, ContactField::MobileTelephone});
  // The row is one cell longer than the header. That cell has no column name, so it is kept under
  // its position counted from one, "Column 5", rather than lost.
  const CsvMappedRow mapped = mapCsvRow(map, {"J\xC3\xBCrgen", "M\xC3\xBCller", "0170 1", "x", "beyond"});
  ContactTexts expected{};
  expected[0] = "J\xC3\xBCrgen";
  expected[1] = "M\xC3\xBCller";
  // Index 4 is the mobile number; the telephone at index 3 stays empty.
  expected[4] = "0170 1";
  EXPECT_EQ(mapped.texts, expected);
  EXPECT_EQ(mapped.rest, (std::vector<std::string>{"Extra: x", "Column 5: beyond"}));
}

TEST(CsvColumns, AFirstLineIsAContactWhenItHoldsDataAndNoKnownName) {
  struct Case {
    const char* what;
    CsvRow line;
    bool contact;
  };
  const std::vector<Case> cases = {
      {"an email address", {"Anna", "Berg", "anna@example.org"}, true},
      {"a phone number", {"J\xC3\xBCrgen", " +49 (30) 555-01 "}, true},
      {"a web address", {"Bo", "https://bo.example"}, true},
      {"another program's names", {"First Name", "Last Name", "E-mail Address"}, false},
      {"the program's own names", {"Name", "Surname", "Mobile phone", "Email"}, false},
      {"names no program writes", {"Vorname", "Nachname", "Handy"}, false},
      {"a known name beside data", {"Email", "anna@example.org"}, false},
      {"too few digits for a number", {"No.", "12"}, false},
      {"an at sign inside words", {"Reach us @ home", "@"}, false},
      {"an empty line", {""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(csvLineLooksLikeContact(c.line), c.contact);
  }
}

}  // namespace
}  // namespace tolvane
