#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_reader.h"
#include "store/contact.h"

namespace tolvane {

// What one column of another program's CSV file holds.
struct CsvColumnRole {
  enum class Kind {
    Unused,       // its text is kept with the rest
    Field,        // a text for `field`; of several columns for one field the
                  // lowest `rank` that is not empty wins
    AddressPart,  // a further street line, joined to Address with ", "
    FullName,     // split before its last word when no name or surname is given
    MiddleName,   // joined to Name with a space
    Categories,   // names separated by ";" or ","
    Groups,       // names separated by " ::: "; system groups ("* ...") left out
    PhoneValue,   // a number whose kind the column `typeColumn` names
    PhoneType,    // read through its PhoneValue column
  };
  Kind kind = Kind::Unused;
  ContactField field = ContactField::Name;
  int rank = 0;
  std::size_t typeColumn = 0;
};

// How the columns of a header map onto the contact fields.
struct CsvColumnMap {
  std::vector<std::string> header;
  std::vector<CsvColumnRole> roles;

  // Whether any column maps onto a field.
  bool recognisesAny() const;
};

// Recognises the English header names that common webmail address books and
// desktop mail clients write ("Given Name", "Family Name", "E-mail 1 - Value",
// "First Name", "Last Name", "Primary Email", "Mobile Phone", "Business
// Phone", "Home Street", "Notes", ...), in any column order and letter case.
CsvColumnMap recogniseCsvHeader(const CsvRow& header);

// Whether the first line of another program's file is a contact rather than
// column names: none of its cells is a name recogniseCsvHeader knows, and one
// looks like data (an email address, a phone number or a web address).
bool csvLineLooksLikeContact(const CsvRow& line);

// Names for the columns of a file whose first line is a contact: "Column 1",
// "Column 2", ... one per cell of that line.
CsvRow numberedCsvColumns(std::size_t count);

// A map the user chose: column i fills `fields[i]`, or nothing.
CsvColumnMap chosenCsvColumns(const CsvRow& header, const std::vector<std::optional<ContactField>>& fields);

// One data row through a map: the thirteen texts, the category names, and
// "Header: text" for every non-empty cell no field took.
struct CsvMappedRow {
  ContactTexts texts;
  std::vector<std::string> categories;
  std::vector<std::string> rest;
};
CsvMappedRow mapCsvRow(const CsvColumnMap& map, const CsvRow& row);

}  // namespace tolvane
