// The CSV import's view of a file: the UTF-8 check over a string and a
// stream (they must agree), then every row, with the categories cell cut
// into names.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_exchange.h"
#include "csv/csv_reader.h"
#include "csv/split_text.h"
#include "csv/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto inText = tolvane::findInvalidUtf8(std::string_view(text));
  std::istringstream utf8Stream(text);
  const auto inStream = tolvane::findInvalidUtf8(utf8Stream);
  if (inText.has_value() != inStream.has_value()) __builtin_trap();
  if (inText && *inText != inStream->offset) __builtin_trap();

  std::istringstream in(text);
  tolvane::CsvReader reader(in);
  reader.skipByteOrderMark();
  tolvane::CsvRow row;
  std::vector<std::string> names;
  std::uint64_t rows = 0;
  while (reader.readRow(row)) {
    if (reader.rowNumber() != ++rows) __builtin_trap();
    if (reader.rowOffset() > size) __builtin_trap();
    tolvane::splitText(tolvane::csvCell(row, tolvane::kCsvCategoriesColumn), names, tolvane::kCategoryNameSeparator);
  }
  if (!row.empty()) __builtin_trap();
  return 0;
}
