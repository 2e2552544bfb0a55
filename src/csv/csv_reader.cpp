#include "csv/csv_reader.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

// Large enough that reading costs few stream calls, small enough that the
// reader's memory does not depend on the file.
constexpr std::size_t kBlockSize = 64 * 1024;

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool EndsUnquotedCell(char c) { return c == kCsvSeparator || c == '\r' || c == '\n'; }

void DropTrailingBlanks(std::string& cell) {
  const auto kept = cell.find_last_not_of(" \t");
  cell.erase(kept == std::string::npos ? 0 : kept + 1);
}

}  // namespace

const std::string& CsvCell(const CsvRow& row, std::size_t index) {
  static const std::string empty;
  return index < row.size() ? row[index] : empty;
}

CsvReader::CsvReader(std::istream& in) : in_(in), buffer_(kBlockSize) {}

bool CsvReader::Fill(std::size_t wanted) {
  if (end_ - position_ >= wanted) return true;
  if (inputExhausted_) return false;
  std::memmove(buffer_.data(), buffer_.data() + position_, end_ - position_);
  end_ -= position_;
  position_ = 0;
  while (end_ < wanted && !inputExhausted_) {
    in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
    if (in_.bad()) throw CsvReadError("The CSV file could not be read to its end");
    end_ += static_cast<std::size_t>(in_.gcount());
    if (in_.eof()) {
      inputExhausted_ = true;
    } else if (in_.fail()) {
      // A stream that was never readable (a file that did not open) would
      // otherwise look like an empty file.
      throw CsvReadError("The CSV file could not be read");
    }
  }
  return end_ - position_ >= wanted;
}

int CsvReader::Peek() {
  if (position_ == end_ && !Fill(1)) return kEnd;
  return static_cast<unsigned char>(buffer_[position_]);
}

int CsvReader::Get() {
  const int c = Peek();
  if (c == kEnd) return kEnd;
  ++position_;
  ++consumed_;
  // CR, LF and CR LF each end one line.
  if (c == '\r' || (c == '\n' && !previousWasCr_)) ++line_;
  previousWasCr_ = c == '\r';
  return c;
}

bool CsvReader::SkipByteOrderMark() {
  if (consumed_ != 0 || !Fill(sizeof kByteOrderMark)) return false;
  if (std::memcmp(buffer_.data() + position_, kByteOrderMark, sizeof kByteOrderMark) != 0) return false;
  position_ += sizeof kByteOrderMark;
  consumed_ += sizeof kByteOrderMark;
  return true;
}

bool CsvReader::ReadRow(CsvRow& row) {
  row.clear();
  rowEndedInsideQuotes_ = false;
  if (Peek() == kEnd) return false;
  ++rowNumber_;
  rowLine_ = line_;
  rowOffset_ = consumed_;
  for (;;) {
    ReadCell(row.emplace_back());
    const int c = Get();
    if (c == kCsvSeparator) continue;
    if (c == '\r' && Peek() == '\n') Get();
    return true;
  }
}

void CsvReader::ReadCell(std::string& cell) {
  while (Peek() == ' ') Get();
  if (Peek() == kCsvQuote) {
    Get();
    ReadQuotedCell(cell);
    ReadUntilCellEnd(cell);
  } else {
    ReadUntilCellEnd(cell);
    DropTrailingBlanks(cell);
  }
}

void CsvReader::ReadQuotedCell(std::string& cell) {
  for (;;) {
    const int c = Get();
    if (c == kEnd) {
      rowEndedInsideQuotes_ = true;
      return;
    }
    if (c == kCsvQuote) {
      if (Peek() != kCsvQuote) return;
      Get();
    }
    cell.push_back(static_cast<char>(c));
  }
}

// Takes the bytes up to the next separator, line break or end of input.
// They hold no line break, so they are copied a block at a time.
void CsvReader::ReadUntilCellEnd(std::string& cell) {
  while (Peek() != kEnd) {
    const char* const begin = buffer_.data() + position_;
    const char* const stop = std::find_if(begin, begin + (end_ - position_), EndsUnquotedCell);
    const auto taken = static_cast<std::size_t>(stop - begin);
    cell.append(begin, taken);
    position_ += taken;
    consumed_ += taken;
    if (taken != 0) previousWasCr_ = false;
    if (position_ != end_) return;
  }
}

}  // namespace tolvane
