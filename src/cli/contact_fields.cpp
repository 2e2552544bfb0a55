/*
 * Translates between the field names typed on the command line and ContactField values, singly or
 * as comma-separated lists. Both list parsers split alike and look names up through fieldNamed;
 * they differ in the extra names they take and in what an empty name means.
 */
#include "cli/contact_fields.h"

#include <string>

#include "cli/exit_codes.h"

namespace tolvane::cli {

std::optional<ContactField> fieldNamed(std::string_view name) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    // The position in kFieldNames is the enum's value, so the table must keep the enum's order;
    // the match is exact, letter case included.
    if (kFieldNames[i] == name) return static_cast<ContactField>(i);
  }
  return std::nullopt;
}

std::string_view fieldName(ContactField field) { return kFieldNames[static_cast<std::size_t>(field)]; }

OutputColumns parseColumns(std::string_view list) {
  OutputColumns columns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    if (name == "id") {
      // id and categories are flags, so their place in the list is lost: "email,id" gives the same
      // columns as "id,email". Fields keep their order and repeats.
      columns.id = true;
    } else if (name == "categories") {
      columns.categories = true;
    } else if (const std::optional<ContactField> field = fieldNamed(name)) {
      columns.fields.push_back(*field);
    } else {
      throw UsageError("Unknown field '" + std::string(name) +
                       "'; the fields are id, name, surname, nickname, telephone, cellphone, address, city, state, "
                       "country, zip, email, webpage, comments and categories");
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return columns;
}

std::vector<std::optional<ContactField>> parseImportColumns(std::string_view list) {
  std::vector<std::optional<ContactField>> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    if (name.empty() || name == "-") {
      // An empty entry holds the column's place: "name,,email" gives three entries, so email stays
      // with the third column. "id" and "categories" are unknown names here.
      fields.emplace_back();
    } else if (const std::optional<ContactField> field = fieldNamed(name)) {
      fields.emplace_back(field);
    } else {
      throw UsageError("Unknown field '" + std::string(name) +
                       "' in --columns; the fields are name, surname, nickname, telephone, cellphone, address, city, "
                       "state, country, zip, email, webpage and comments, and an empty name or - leaves a column out");
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace tolvane::cli
