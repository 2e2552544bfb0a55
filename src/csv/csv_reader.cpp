#include "csv/csv_reader.h"

#include <algorithm>
#include <cstring>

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
  if (c == kEnd) return kEnd;
  ++m_position;
  ++m_consumed;
  // CR, LF and CR LF each end one line.
  if (c == '\r' || (c == '\n' && !m_previousWasCr)) ++m_line;
  m_previousWasCr = c == '\r';
  return c;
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
  if (peek() == kEnd) return false;
  ++m_rowNumber;
  m_rowLine = m_line;
  m_rowOffset = m_consumed;
  for (;;) {
    readCell(row.emplace_back());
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
    cell.append(begin, taken);
    m_position += taken;
    m_consumed += taken;
    if (taken != 0) m_previousWasCr = false;
    if (m_position != m_end) return;
  }
}

}  // namespace tolvane
