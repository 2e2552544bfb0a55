/*
 * Turns cells into CSV text one row at a time: writeCell adds each cell to a row buffer, quoting
 * it where needed, and endRow closes the row and passes it to the sink in one call.
 */
#include "csv/csv_writer.h"

#include <utility>

#include "csv/csv_reader.h"

namespace tolvane {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool csvCellNeedsQuotes(std::string_view cell) {
  if (cell.empty()) return false;
  if (isBlank(cell.front()) || isBlank(cell.back())) return true;
  return cell.find_first_of("\r\n,\"") != std::string_view::npos;
}

CsvWriter::CsvWriter(Sink sink) : m_sink(std::move(sink)) {}

CsvWriter::CsvWriter(std::ostream& out)
    : m_sink([&out](std::string_view bytes) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw CsvWriteError("The CSV text could not be written");
      }) {}

void CsvWriter::writeCell(std::string_view cell) {
  // A flag marks the first cell, not an empty buffer, because an empty first cell adds no bytes:
  // an empty cell and then x must give ,x and not x.
  if (m_rowHasCells) m_row.push_back(kCsvSeparator);
  m_rowHasCells = true;
  if (!csvCellNeedsQuotes(cell)) {
    m_row.append(cell);
    return;
  }
  m_row.push_back(kCsvQuote);
  for (const char c : cell) {
    // The cell a"b is written as "a""b".
    if (c == kCsvQuote) m_row.push_back(kCsvQuote);
    m_row.push_back(c);
  }
  m_row.push_back(kCsvQuote);
}

void CsvWriter::endRow() {
  m_row.append("\r\n");
  // The row is dropped even when the sink throws, so a caller that goes on
  // does not send it twice.
  std::string finished = std::exchange(m_row, {});
  m_rowHasCells = false;
  m_sink(finished);
}

}  // namespace tolvane
