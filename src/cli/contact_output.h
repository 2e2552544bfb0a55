#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "cli/contact_fields.h"
#include "store/contact.h"

namespace tolvane::cli {

enum class OutputFormat { Table, Csv, Json };

// Throws UsageError for a name other than table, csv and json.
OutputFormat parseFormat(std::string_view name);

// What a list shows when no --fields are given.
OutputColumns defaultTableColumns();
OutputColumns allColumns();

// The width a table is fitted to: the terminal's when standard output is
// one, else none (0: rows are never cut).
int outputTerminalWidth();

// A table with a header row, each column as wide as its widest cell; when
// `width` is not 0 the widest columns are cut (ending in "…") until a row
// fits in it.
void writeTable(std::ostream& out, const std::vector<Contact>& contacts, const OutputColumns& columns, int width);
// The program's export layout: its header, then one row per contact.
void writeCsv(std::ostream& out, const std::vector<Contact>& contacts);
// One JSON array of objects with the columns' keys.
void writeJson(std::ostream& out, const std::vector<Contact>& contacts, const OutputColumns& columns);
// One "field: text" line per field, then the categories.
void writeDetails(std::ostream& out, const Contact& contact);

void writeContacts(std::ostream& out, const std::vector<Contact>& contacts, OutputFormat format,
                   const OutputColumns& columns);

}  // namespace tolvane::cli
