#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane {

inline constexpr char kCsvSeparator = ',';
inline constexpr char kCsvQuote = '"';

// One row of cells as read; rows may have any number of cells.
using CsvRow = std::vector<std::string>;

// The cell at `index`, or the empty text when the row has no such cell.
const std::string& CsvCell(const CsvRow& row, std::size_t index);

// The input could not be read (not its end: a device or stream failure), so
// the rows read so far are not the whole file.
class CsvReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads CSV text row by row from a stream, holding no more than one row and a
// fixed-size block of input at a time.
//
// Cells are separated by ","; a row ends at CR, LF or CR LF, and a line break
// at the very end does not start another row. Spaces before a cell are
// skipped; spaces and tabs at the end of an unquoted cell are dropped. A cell
// that starts with '"' runs to the next '"' that is not doubled, taking line
// breaks and commas as they are and "" as one '"'; whatever follows the
// closing mark up to the next separator or line break is appended unchanged.
class CsvReader {
public:
  // The stream is read in binary blocks; it must outlive the reader.
  explicit CsvReader(std::istream& in);

  // Drops a UTF-8 byte-order mark at the very start of the input, as some
  // spreadsheet programs write one. Returns whether there was one; once a row
  // has been read it does nothing and returns false.
  bool SkipByteOrderMark();

  // Replaces `row` with the next row. Returns false, with `row` empty, when
  // the input is exhausted. Throws CsvReadError when the stream fails.
  bool ReadRow(CsvRow& row);

  // Where the row last read started, for messages about it: its 1-based
  // number, the 1-based line it starts on (a quoted cell may span lines) and
  // the offset of its first byte from where the reader started.
  std::uint64_t RowNumber() const { return rowNumber_; }
  std::uint64_t RowLine() const { return rowLine_; }
  std::uint64_t RowOffset() const { return rowOffset_; }

  // True when a quoted cell of the row last read had no closing mark, so it
  // took in everything up to the end of the input.
  bool RowEndedInsideQuotes() const { return rowEndedInsideQuotes_; }

private:
  static constexpr int kEnd = -1;

  int Peek();
  int Get();
  bool Fill(std::size_t wanted);
  void ReadCell(std::string& cell);
  void ReadQuotedCell(std::string& cell);
  void ReadUntilCellEnd(std::string& cell);

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool inputExhausted_ = false;

  std::uint64_t consumed_ = 0;
  std::uint64_t line_ = 1;
  bool previousWasCr_ = false;

  std::uint64_t rowNumber_ = 0;
  std::uint64_t rowLine_ = 0;
  std::uint64_t rowOffset_ = 0;
  bool rowEndedInsideQuotes_ = false;
};

}  // namespace tolvane
