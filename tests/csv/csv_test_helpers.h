/*
 * Lets the CSV tests go from text to rows and back in memory, through the real CsvReader and
 * CsvWriter.
 */
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_reader.h"
#include "csv/csv_writer.h"

namespace tolvane::test {

using CsvRows = std::vector<CsvRow>;

// The header row of the exchange layout, as the file holds it.
inline const std::string kHeaderLine =
    "Name,Surname,Nickname,Telephone,Mobile phone,Address,City,State-province,Country,Zip,Email,Webpage,Comments,"
    "Categories\r\n";

// Reads until readRow returns false, so empty text gives no rows. The mark has to be skipped
// before the first row is read, since later it counts as data.
inline CsvRows readAllRows(std::string_view text, bool skipByteOrderMark = false) {
  std::istringstream in{std::string(text)};
  CsvReader reader(in);
  if (skipByteOrderMark) reader.skipByteOrderMark();
  CsvRows rows;
  for (CsvRow row; reader.readRow(row);) rows.push_back(row);
  return rows;
}

inline std::string writeAllRows(const CsvRows& rows) {
  std::string bytes;
  CsvWriter writer([&bytes](std::string_view row) { bytes.append(row); });
  for (const auto& row : rows) writer.writeRow(row);
  return bytes;
}

}  // namespace tolvane::test
