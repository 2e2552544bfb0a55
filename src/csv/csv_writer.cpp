#include "csv/csv_writer.h"

#include <utility>

#include "csv/csv_reader.h"

namespace tolvane {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool CsvCellNeedsQuotes(std::string_view cell) {
  if (cell.empty()) return false;
  if (IsBlank(cell.front()) || IsBlank(cell.back())) return true;
  return cell.find_first_of("\r\n,\"") != std::string_view::npos;
}

CsvWriter::CsvWriter(Sink sink) : sink_(std::move(sink)) {}

CsvWriter::CsvWriter(std::ostream& out)
    : sink_([&out](std::string_view bytes) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw CsvWriteError("The CSV text could not be written");
      }) {}

void CsvWriter::WriteCell(std::string_view cell) {
  if (rowHasCells_) row_.push_back(kCsvSeparator);
  rowHasCells_ = true;
  if (!CsvCellNeedsQuotes(cell)) {
    row_.append(cell);
    return;
  }
  row_.push_back(kCsvQuote);
  for (const char c : cell) {
    if (c == kCsvQuote) row_.push_back(kCsvQuote);
    row_.push_back(c);
  }
  row_.push_back(kCsvQuote);
}

void CsvWriter::EndRow() {
  row_.append("\r\n");
  // The row is dropped even when the sink throws, so a caller that goes on
  // does not send it twice.
  std::string finished = std::exchange(row_, {});
  rowHasCells_ = false;
  sink_(finished);
}

}  // namespace tolvane
