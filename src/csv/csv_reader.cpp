#include "csv/csv_reader.h"

#include <algorithm>
#include <cstring>

#include "common/utf8.h"

namespace tolvane {

namespace {

// Large enough that reading costs few stream calls, small enough that the
// reader's memory does not depend on the file.
constexpr std::size_t kBlockSize = 64 * 1024;

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool endsUnquotedCell(char c) { return c == kCsvSeparator || c == '\r' || c == '\n'; }

bool isAscii(const char* bytes, std::size_t count) {
  unsigned char high = 0;
  for (std::size_t i = 0; i < count; ++i) high |= static_cast<unsigned char>(bytes[i]);
  return high < 0x80;
}

void dropTrailingBlanks(std::string& cell) {
  const auto kept = cell.find_last_not_of(" \t");
  cell.erase(kept == std::string::npos ? 0 : kept + 1);
}

}  // namespace

const std::string& csvCell(const CsvRow& row, std::size_t index) {
  static const std::string empty;
  return index < row.size() ? row[index] : empty;
}

CsvReader::CsvReader(std::istream& in) : m_in(in), m_buffer(kBlockSize) {}

bool CsvReader::fill(std::size_t wanted) {
  if (m_end - m_position >= wanted) return true;
  if (m_inputExhausted) return false;
  std::memmove(m_buffer.data(), m_buffer.data() + m_position, m_end - m_position);
  m_end -= m_position;
  m_position = 0;
  while (m_end < wanted && !m_inputExhausted) {
    m_in.read(m_buffer.data() + m_end, static_cast<std::streamsize>(m_buffer.size() - m_end));
    if (m_in.bad()) throw CsvReadError("The CSV file could not be read to its end");
    m_end += static_cast<std::size_t>(m_in.gcount());
    if (m_in.eof()) {
      m_inputExhausted = true;
    } else if (m_in.fail()) {
      // A stream that was never readable (a file that did not open) would
      // otherwise look like an empty file.
      throw CsvReadError("The CSV file could not be read");
    }
  }
  return m_end - m_position >= wanted;
}

int CsvReader::peek() {
  if (m_position == m_end && !fill(1)) return kEnd;
  return static_cast<unsigned char>(m_buffer[m_position]);
}

int CsvReader::get() {
  const int c = peek();
  if (c == kEnd) {
    checkInputEnd();
    return kEnd;
  }
  countByte(static_cast<unsigned char>(c));
  ++m_position;
  ++m_consumed;
  return c;
}

void CsvReader::countByte(unsigned char byte) {
  if (m_checkUtf8) checkByte(byte);
  // CR, LF and CR LF each end one line.
  if (byte == '\r' || (byte == '\n' && !m_previousWasCr)) {
    ++m_line;
    m_column = 1;
  } else if (byte != '\n') {
    ++m_column;
  }
  m_previousWasCr = byte == '\r';
}

void CsvReader::countBytes(const char* bytes, std::size_t count) {
  if (m_utf8Pending != 0 || !isAscii(bytes, count)) {
    for (std::size_t i = 0; i < count; ++i) countByte(static_cast<unsigned char>(bytes[i]));
    return;
  }
  // ASCII needs no checking: only the line breaks are counted one by one,
  // the bytes between them move the column.
  const char* const end = bytes + count;
  for (const char* at = bytes; at != end;) {
    const char* const lineBreak = std::find_if(at, end, [](char c) { return c == '\r' || c == '\n'; });
    if (lineBreak != at) {
      m_column += static_cast<std::uint64_t>(lineBreak - at);
      m_previousWasCr = false;
    }
    if (lineBreak == end) return;
    countByte(static_cast<unsigned char>(*lineBreak));
    at = lineBreak + 1;
  }
}

// One step of UTF-8 decoding: the lead byte sets the range of the next.
void CsvReader::checkByte(unsigned char byte) {
  if (m_utf8Pending > 0) {
    if (byte < m_utf8Low || byte > m_utf8High) throw CsvEncodingError(m_utf8Line, m_utf8Column);
    --m_utf8Pending;
    m_utf8Low = 0x80;
    m_utf8High = 0xBF;
    return;
  }
  if (byte < 0x80) return;
  m_utf8Line = m_line;
  m_utf8Column = m_column;
  const Utf8Lead lead = utf8Lead(byte);
  if (lead.length == 0) throw CsvEncodingError(m_line, m_column);
  m_utf8Pending = static_cast<int>(lead.length) - 1;
  m_utf8Low = lead.low;
  m_utf8High = lead.high;
}

// A sequence cut short by the end of the input.
void CsvReader::checkInputEnd() {
  if (m_checkUtf8 && m_utf8Pending > 0) throw CsvEncodingError(m_utf8Line, m_utf8Column);
}

bool CsvReader::skipByteOrderMark() {
  if (m_consumed != 0 || !fill(sizeof kByteOrderMark)) return false;
  if (std::memcmp(m_buffer.data() + m_position, kByteOrderMark, sizeof kByteOrderMark) != 0) return false;
  m_position += sizeof kByteOrderMark;
  m_consumed += sizeof kByteOrderMark;
  return true;
}

bool CsvReader::readRow(CsvRow& row) {
  m_rowEndedInsideQuotes = false;
  m_rowCellCount = 0;
  m_rowLongCell = 0;
  if (peek() == kEnd) {
    checkInputEnd();
    row.clear();
    return false;
  }
  ++m_rowNumber;
  m_rowLine = m_line;
  m_rowOffset = m_consumed;
  m_rowWasEmptyLine = peek() == '\r' || peek() == '\n';
  // The cells of the row before are written over, so that a file of rows
  // alike allocates for its first rows only.
  std::size_t kept = 0;
  for (;;) {
    ++m_rowCellCount;
    std::string* cell = &m_droppedCell;
    if (kept < m_cellLimit) {
      cell = kept < row.size() ? &row[kept] : &row.emplace_back();
      ++kept;
    }
    cell->clear();
    readCell(*cell);
    const int c = get();
    if (c == kCsvSeparator) continue;
    if (c == '\r' && peek() == '\n') get();
    row.resize(kept);
    return true;
  }
}

void CsvReader::readCell(std::string& cell) {
  while (peek() == ' ') get();
  if (peek() == kCsvQuote) {
    get();
    readQuotedCell(cell);
    readUntilCellEnd(cell);
  } else {
    readUntilCellEnd(cell);
    dropTrailingBlanks(cell);
  }
}

void CsvReader::readQuotedCell(std::string& cell) {
  for (;;) {
    // The bytes up to the next quote are taken a block at a time, counted and
    // checked as get() would, one by one.
    if (peek() != kEnd) {
      const char* const begin = m_buffer.data() + m_position;
      const char* const stop = static_cast<const char*>(std::memchr(begin, kCsvQuote, m_end - m_position));
      const auto taken = static_cast<std::size_t>((stop != nullptr ? stop : m_buffer.data() + m_end) - begin);
      countBytes(begin, taken);
      keep(cell, begin, taken);
      m_position += taken;
      m_consumed += taken;
      if (stop == nullptr) continue;
    }
    const int c = get();
    if (c == kEnd) {
      m_rowEndedInsideQuotes = true;
      return;
    }
    if (c == kCsvQuote) {
      if (peek() != kCsvQuote) return;
      get();
    }
    const char byte = static_cast<char>(c);
    keep(cell, &byte, 1);
  }
}

// Appends what the byte limit leaves room for, and notes the cell when it cuts.
void CsvReader::keep(std::string& cell, const char* bytes, std::size_t count) {
  const std::size_t room = cell.size() < m_cellByteLimit ? m_cellByteLimit - cell.size() : 0;
  if (count > room) {
    if (m_rowLongCell == 0) m_rowLongCell = m_rowCellCount;
    count = room;
  }
  cell.append(bytes, count);
}

// Takes the bytes up to the next separator, line break or end of input.
// They hold no line break, so they are copied a block at a time.
void CsvReader::readUntilCellEnd(std::string& cell) {
  while (peek() != kEnd) {
    const char* const begin = m_buffer.data() + m_position;
    const char* const end = m_buffer.data() + m_end;
    // One pass finds the cell's end and whether it is all ASCII, which then
    // needs no checking: there is no line break before that end.
    const char* stop = begin;
    unsigned char high = 0;
    for (; stop != end && !endsUnquotedCell(*stop); ++stop) high |= static_cast<unsigned char>(*stop);
    const auto taken = static_cast<std::size_t>(stop - begin);
    if (high < 0x80 && m_utf8Pending == 0) {
      m_column += taken;
      if (taken != 0) m_previousWasCr = false;
    } else {
      countBytes(begin, taken);
    }
    keep(cell, begin, taken);
    m_position += taken;
    m_consumed += taken;
    if (m_position != m_end) return;
  }
}

}  // namespace tolvane
