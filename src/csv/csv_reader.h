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
const std::string& csvCell(const CsvRow& row, std::size_t index);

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
  bool skipByteOrderMark();

  // Replaces `row` with the next row. Returns false, with `row` empty, when
  // the input is exhausted. Throws CsvReadError when the stream fails.
  bool readRow(CsvRow& row);

  // Where the row last read started, for messages about it: its 1-based
  // number, the 1-based line it starts on (a quoted cell may span lines) and
  // the offset of its first byte from where the reader started.
  std::uint64_t rowNumber() const { return m_rowNumber; }
  std::uint64_t rowLine() const { return m_rowLine; }
  std::uint64_t rowOffset() const { return m_rowOffset; }

  // True when a quoted cell of the row last read had no closing mark, so it
  // took in everything up to the end of the input.
  bool rowEndedInsideQuotes() const { return m_rowEndedInsideQuotes; }

private:
  static constexpr int kEnd = -1;

  int peek();
  int get();
  bool fill(std::size_t wanted);
  void readCell(std::string& cell);
  void readQuotedCell(std::string& cell);
  void readUntilCellEnd(std::string& cell);

  std::istream& m_in;
  std::vector<char> m_buffer;
  std::size_t m_position = 0;
  std::size_t m_end = 0;
  bool m_inputExhausted = false;

  std::uint64_t m_consumed = 0;
  std::uint64_t m_line = 1;
  bool m_previousWasCr = false;

  std::uint64_t m_rowNumber = 0;
  std::uint64_t m_rowLine = 0;
  std::uint64_t m_rowOffset = 0;
  bool m_rowEndedInsideQuotes = false;
};

}  // namespace tolvane
