#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "store/contact.h"

namespace tolvane::cli {

// The names the command line gives the thirteen contact texts (as options,
// in --fields, in --by and as JSON keys), in field order.
inline constexpr std::array<std::string_view, kContactTextCount> kFieldNames = {
    "name",  "surname", "nickname", "telephone", "cellphone", "address",  "city",
    "state", "country", "zip",      "email",     "webpage",   "comments",
};

// The field a command-line name stands for; none for another name.
std::optional<ContactField> fieldNamed(std::string_view name);
std::string_view fieldName(ContactField field);

// The fields named in a comma-separated list such as "name,email"; "id" and
// "categories" may be named as well. Throws UsageError for an unknown name.
struct OutputColumns {
  bool id = false;
  std::vector<ContactField> fields;
  bool categories = false;
};
OutputColumns parseColumns(std::string_view list);

// The fields of a file's columns in order, as in "name,,email": an empty
// name (or "-") leaves its column out. Throws UsageError for an unknown name.
std::vector<std::optional<ContactField>> parseImportColumns(std::string_view list);

}  // namespace tolvane::cli
