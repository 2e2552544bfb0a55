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
  row.clear();
  m_rowEndedInsideQuotes = false;
  m_rowCellCount = 0;
  if (peek() == kEnd) {
    checkInputEnd();
    return false;
  }
  ++m_rowNumber;
  m_rowLine = m_line;
  m_rowOffset = m_consumed;
  m_rowWasEmptyLine = peek() == '\r' || peek() == '\n';
  for (;;) {
    ++m_rowCellCount;
    if (row.size() < m_cellLimit) {
      readCell(row.emplace_back());
    } else {
      m_droppedCell.clear();
      readCell(m_droppedCell);
    }
    const int c = get();
    if (c == kCsvSeparator) continue;
    if (c == '\r' && peek() == '\n') get();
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
      for (std::size_t i = 0; i < taken; ++i) countByte(static_cast<unsigned char>(begin[i]));
      cell.append(begin, taken);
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
    cell.push_back(static_cast<char>(c));
  }
}

// Takes the bytes up to the next separator, line break or end of input.
// They hold no line break, so they are copied a block at a time.
void CsvReader::readUntilCellEnd(std::string& cell) {
  while (peek() != kEnd) {
    const char* const begin = m_buffer.data() + m_position;
    const char* const stop = std::find_if(begin, begin + (m_end - m_position), endsUnquotedCell);
    const auto taken = static_cast<std::size_t>(stop - begin);
    if (m_checkUtf8) {
      for (std::size_t i = 0; i < taken; ++i) {
        checkByte(static_cast<unsigned char>(begin[i]));
        ++m_column;
      }
    } else {
      m_column += taken;
    }
    cell.append(begin, taken);
    m_position += taken;
    m_consumed += taken;
    if (taken != 0) m_previousWasCr = false;
    if (m_position != m_end) return;
  }
}

}  // namespace tolvane
