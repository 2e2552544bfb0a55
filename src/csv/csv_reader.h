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

// The input is not UTF-8 text: the first byte of the offending sequence is at
// this 1-based line and byte column.
class CsvEncodingError : public std::runtime_error {
public:
  CsvEncodingError(std::uint64_t line, std::uint64_t column)
      : std::runtime_error("not UTF-8 text"), m_line(line), m_column(column) {}
  std::uint64_t line() const { return m_line; }
  std::uint64_t column() const { return m_column; }

private:
  std::uint64_t m_line;
  std::uint64_t m_column;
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

  // From now on every byte read is checked to be UTF-8 text; readRow throws
  // CsvEncodingError at the first that is not.
  void checkUtf8() { m_checkUtf8 = true; }
  // Rows keep at most `cells` cells; those beyond are read and dropped, so a
  // row of a million separators costs no memory. rowCellCount() still tells
  // how many the row had.
  void limitCells(std::size_t cells) { m_cellLimit = cells; }
  // Cells keep at most `bytes` bytes; the rest of a longer cell is read,
  // checked and dropped, so a cell of a hundred megabytes costs no more
  // memory than the limit. rowLongCell() tells the first cell cut.
  void limitCellBytes(std::size_t bytes) { m_cellByteLimit = bytes; }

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
  // How many cells the row last read had, those dropped by limitCells included.
  std::uint64_t rowCellCount() const { return m_rowCellCount; }
  // True when the row last read was a line with nothing on it at all.
  bool rowWasEmptyLine() const { return m_rowWasEmptyLine; }
  // The 1-based number of the first cell of the row last read that
  // limitCellBytes cut, or 0 when none was cut.
  std::uint64_t rowLongCell() const { return m_rowLongCell; }

private:
  static constexpr int kEnd = -1;

  int peek();
  int get();
  bool fill(std::size_t wanted);
  void readCell(std::string& cell);
  void readQuotedCell(std::string& cell);
  void readUntilCellEnd(std::string& cell);
  void keep(std::string& cell, const char* bytes, std::size_t count);
  void checkByte(unsigned char byte);
  // Checks a byte taken and counts it in the line and column.
  void countByte(unsigned char byte);
  // The same for a run of bytes taken at once.
  void countBytes(const char* bytes, std::size_t count);
  void checkInputEnd();

  std::istream& m_in;
  std::vector<char> m_buffer;
  std::size_t m_position = 0;
  std::size_t m_end = 0;
  bool m_inputExhausted = false;

  std::uint64_t m_consumed = 0;
  std::uint64_t m_line = 1;
  std::uint64_t m_column = 1;
  bool m_previousWasCr = false;

  bool m_checkUtf8 = false;
  int m_utf8Pending = 0;  // continuation bytes still due
  unsigned char m_utf8Low = 0x80;
  unsigned char m_utf8High = 0xBF;
  std::uint64_t m_utf8Line = 0;
  std::uint64_t m_utf8Column = 0;

  std::size_t m_cellLimit = SIZE_MAX;
  std::size_t m_cellByteLimit = SIZE_MAX;
  std::string m_droppedCell;

  std::uint64_t m_rowNumber = 0;
  std::uint64_t m_rowLine = 0;
  std::uint64_t m_rowOffset = 0;
  bool m_rowEndedInsideQuotes = false;
  std::uint64_t m_rowCellCount = 0;
  bool m_rowWasEmptyLine = false;
  std::uint64_t m_rowLongCell = 0;
};

}  // namespace tolvane
