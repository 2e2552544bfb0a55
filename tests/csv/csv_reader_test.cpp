/*
 * Checks how CsvReader turns a byte stream into rows of cells, down to blanks, line ends, a
 * leading byte-order mark and row positions. The table tests compare the whole result of one text
 * per case, while the others call readRow themselves to look at the reader between rows. readRow
 * returns false at the end of the input and throws CsvReadError when the stream fails, and the
 * tests keep these two outcomes apart. Two stream buffers defined here supply what a string
 * cannot: input that breaks off with an exception, and a large text made row by row.
 */
#include "csv/csv_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "csv/csv_test_helpers.h"
#include "csv/csv_writer.h"

namespace tolvane {
namespace {

using test::CsvRows;
using test::readAllRows;

struct ReadCase {
  const char* name;
  std::string input;
  CsvRows rows;
};

// Quotes are special only in a cell that opens with one. For "a"b"c" the quoted part gives a, and
// the rest up to the comma is appended as plain text, which makes ab"c".
TEST(CsvReader, FollowsTheReadingRules) {
  const std::vector<ReadCase> cases = {
      {"empty input has no rows", "", {}},
      {"last row without line break", "a", {{"a"}}},
      {"cells separated by commas", "a,b,c", {{"a", "b", "c"}}},
      {"CR LF ends a row, final one starts none", "a,b\r\nc\r\n", {{"a", "b"}, {"c"}}},
      {"LF ends a row", "a\nb\n", {{"a"}, {"b"}}},
      {"CR ends a row", "a\rb\r", {{"a"}, {"b"}}},
      {"mixed line ends", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"empty line inside is one empty cell", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
      {"empty line before the final break", "a\r\n\r\n", {{"a"}, {""}}},
      {"a lone line break is one empty row", "\r\n", {{""}}},
      {"LF then CR are two line ends", "a\n\rb", {{"a"}, {""}, {"b"}}},
      {"trailing comma gives an empty last cell", "a,\r\n,", {{"a", ""}, {"", ""}}},
      {"spaces before a cell are skipped", "  a,   b", {{"a", "b"}}},
      {"a tab before a cell is kept", "\ta,b", {{"\ta", "b"}}},
      {"trailing spaces and tabs are dropped", "a \t ,b\t\r\n", {{"a", "b"}}},
      {"blanks inside a cell are kept", "a \t b,c", {{"a \t b", "c"}}},
      {"a blank-only cell is empty", " \t ,x", {{"", "x"}}},
      {"ragged rows", "a,b,c\r\nd\r\n", {{"a", "b", "c"}, {"d"}}},
      {"non-ASCII bytes are taken as they are",
       "Zo\xC3\xAB,\xE6\x97\xA5\xE6\x9C\xAC",
       {{"Zo\xC3\xAB", "\xE6\x97\xA5\xE6\x9C\xAC"}}},
      {"quoted cell holds separators and line breaks", "\"a,b\r\nc\nd\re\",f\r\ng", {{"a,b\r\nc\nd\re", "f"}, {"g"}}},
      {"doubled quotes stand for one", "\"say \"\"hi\"\"\",\"\"\"\"", {{"say \"hi\"", "\""}}},
      {"quoted empty cell", "\"\",\"\"\r\n\"\"", {{"", ""}, {""}}},
      {"quoted cell keeps its outer blanks", "\" a \t\",\"\tb \"", {{" a \t", "\tb "}}},
      {"spaces before the opening quote are skipped", "  \"a\",  \"b\"", {{"a", "b"}}},
      {"a tab before a quote makes the cell unquoted", "\t\"a\"", {{"\t\"a\""}}},
      {"characters after the closing quote are appended", "\"a\"b,c", {{"ab", "c"}}},
      {"blanks after the closing quote are kept", "\"a\"  ,b", {{"a  ", "b"}}},
      {"a quote after the closing quote is plain", "\"a\"b\"c\",d", {{"ab\"c\"", "d"}}},
      {"a quote inside an unquoted cell is plain", "a\"b\",c", {{"a\"b\"", "c"}}},
      {"quoted cell ends the row and the input", "\"a\"\r\n\"b\"", {{"a"}, {"b"}}},
      {"a byte-order mark is data unless skipped",
       "\xEF\xBB\xBF"
       "a",
       {{"\xEF\xBB\xBF"
         "a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAllRows(c.input), c.rows);
  }
}

TEST(CsvReader, MissingCellsReadAsEmpty) {
  const CsvRow row = {"a", "b"};
  EXPECT_EQ(csvCell(row, 1), "b");
  // Index 2 is the first past this row and 13 is the last of the fourteen columns in kHeaderLine,
  // so a short row can be read with the full layout's indexes.
  EXPECT_EQ(csvCell(row, 2), "");
  EXPECT_EQ(csvCell(row, 13), "");
}

struct ByteOrderMarkCase {
  const char* name;
  std::string input;
  bool skipped;
  CsvRows rows;
};

// The rows are checked along with the return value, because bytes that turn out not to be a mark
// must still be read as data. For EF BB alone the call gives false and both bytes come out as a
// cell.
TEST(CsvReader, SkipsOnlyALeadingUtf8ByteOrderMark) {
  const std::vector<ByteOrderMarkCase> cases = {
      {"mark then rows",
       "\xEF\xBB\xBF"
       "a,b\r\n",
       true,
       {{"a", "b"}}},
      {"mark alone", "\xEF\xBB\xBF", true, {}},
      {"no mark", "a,b", false, {{"a", "b"}}},
      // U+FEC0: shares the mark's first two bytes and must stay whole.
      {"look-alike character", "\xEF\xBB\x80,x", false, {{"\xEF\xBB\x80", "x"}}},
      {"input shorter than a mark", "\xEF\xBB", false, {{"\xEF\xBB"}}},
      {"empty input", "", false, {}},
      {"mark not at the start",
       "a\r\n\xEF\xBB\xBF"
       "b",
       false,
       {{"a"},
        {"\xEF\xBB\xBF"
         "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    CsvReader reader(in);
    EXPECT_EQ(reader.skipByteOrderMark(), c.skipped);
    CsvRows rows;
    for (CsvRow row; reader.readRow(row);) rows.push_back(row);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(CsvReader, SkipsNoMarkOnceARowWasRead) {
  std::istringstream in(
      "a\r\n\xEF\xBB\xBF"
      "b");
  CsvReader reader(in);
  CsvRow row;
  ASSERT_TRUE(reader.readRow(row));
  EXPECT_FALSE(reader.skipByteOrderMark());
  ASSERT_TRUE(reader.readRow(row));
  EXPECT_EQ(row, CsvRow{"\xEF\xBB\xBF"
                        "b"});
}

// A file as Python's csv module writes it for a spreadsheet: a byte-order
// mark, CR LF, and quotes only where a cell needs them (an empty row as "").
TEST(CsvReader, ReadsASpreadsheetStyleFile) {
  const std::string file =
      "\xEF\xBB\xBFName,Surname,Comments,Categories\r\n"
      "Zo\xC3\xAB, padded ,\"line1\nline2\",Friends#Work\r\n"
      "\"a,b\",\"say \"\"hi\"\"\",\"cr\ronly\",\r\n"
      "\"\"\r\n"
      "tab\tin,\ttab,\xE6\x97\xA5\xE6\x9C\xAC,x\r\n";
  const CsvRows expected = {
      {"Name", "Surname", "Comments", "Categories"},
      {"Zo\xC3\xAB", "padded", "line1\nline2", "Friends#Work"},
      {"a,b", "say \"hi\"", "cr\ronly", ""},
      {""},
      {"tab\tin", "\ttab", "\xE6\x97\xA5\xE6\x9C\xAC", "x"},
  };
  EXPECT_EQ(readAllRows(file, /*skipByteOrderMark=*/true), expected);
}

TEST(CsvReader, TellsWhereEachRowStarts) {
  std::istringstream in(
      "\xEF\xBB\xBF"
      "a\r\n\"b\nc\",d\r\n\r\ne\rf\ng");
  CsvReader reader(in);
  reader.skipByteOrderMark();
  // Rows and lines count from 1; the offset counts bytes from 0 and includes a skipped mark.
  struct Start {
    std::uint64_t number, line, offset;
  };
  const std::vector<Start> starts = {{1, 1, 3}, {2, 2, 6}, {3, 4, 15}, {4, 5, 17}, {5, 6, 19}, {6, 7, 21}};
  CsvRow row;
  for (const auto& start : starts) {
    SCOPED_TRACE(start.number);
    ASSERT_TRUE(reader.readRow(row));
    EXPECT_EQ(reader.rowNumber(), start.number);
    EXPECT_EQ(reader.rowLine(), start.line);
    EXPECT_EQ(reader.rowOffset(), start.offset);
  }
  EXPECT_FALSE(reader.readRow(row));
}

// In the first row c is followed by three quotes: two make one quote in the cell and the third
// closes it. The quote that opens the second row has no partner, so the rest of the input becomes
// one cell. That row is still returned, and rowEndedInsideQuotes tells it from a closed one.
TEST(CsvReader, ReportsAQuotedCellThatNeverCloses) {
  std::istringstream in("a,\"b\r\nc\"\"\"\r\n\"d,e\r\nf");
  CsvReader reader(in);
  CsvRow row;
  ASSERT_TRUE(reader.readRow(row));
  EXPECT_EQ(row, (CsvRow{"a", "b\r\nc\""}));
  EXPECT_FALSE(reader.rowEndedInsideQuotes());
  ASSERT_TRUE(reader.readRow(row));
  EXPECT_EQ(row, CsvRow{"d,e\r\nf"});
  EXPECT_TRUE(reader.rowEndedInsideQuotes());
  EXPECT_FALSE(reader.readRow(row));
}

// Hands out `good` bytes, then fails as a device would.
class FailingBuffer : public std::streambuf {
public:
  explicit FailingBuffer(std::string good) : m_good(std::move(good)) {
    // The pointers go into m_good, not into the parameter, which has been moved from.
    setg(m_good.data(), m_good.data(), m_good.data() + m_good.size());
  }

protected:
  // Runs once the good bytes are used up. The input functions of std::istream catch the exception
  // and set badbit, so a reader that just ran out of bytes would take this for a normal end.
  int_type underflow() override { throw std::runtime_error("I/O error"); }

private:
  std::string m_good;
};

TEST(CsvReader, AReadFailureIsNotTakenForTheEnd) {
  FailingBuffer buffer("a,b\r\nc,d\r\n");
  std::istream in(&buffer);
  CsvReader reader(in);
  CsvRow row;
  EXPECT_THROW(reader.readRow(row), CsvReadError);
}

TEST(CsvReader, AStreamThatNeverOpenedIsNotAnEmptyFile) {
  // The failed open sets failbit and reading then yields no bytes, just as for an empty file. The
  // error is expected from readRow, not from building the reader.
  std::ifstream in("/nonexistent/folder/contacts.csv", std::ios::binary);
  CsvReader reader(in);
  CsvRow row;
  EXPECT_THROW(reader.readRow(row), CsvReadError);
}

// Line ends and quoted cells that straddle the reader's input blocks.
TEST(CsvReader, RowsAcrossBlockBoundaries) {
  for (const std::size_t block : {std::size_t{4096}, std::size_t{65536}}) {
    // With input blocks of this size, length block - 1 puts CR last in one block and LF first in
    // the next, and they must still count as one line end. In the quoted text, length block - 2
    // parts the doubled quote in the same way.
    for (std::size_t length = block - 3; length <= block + 1; ++length) {
      SCOPED_TRACE(length);
      const std::string longCell(length, 'x');
      EXPECT_EQ(readAllRows(longCell + "\r\nb\r\n"), (CsvRows{{longCell}, {"b"}}));
      EXPECT_EQ(readAllRows("\"" + longCell + "\"\"\",b"), (CsvRows{{longCell + "\"", "b"}}));
      EXPECT_EQ(readAllRows(longCell + "   \t,b"), (CsvRows{{longCell, "b"}}));
    }
  }
}

// Generates a large CSV text on demand, one row at a time, and counts how
// much of it has been handed out.
class GeneratedCsv : public std::streambuf {
public:
  explicit GeneratedCsv(int rows) : m_rows(rows) {}

  // Static, so that the test can work out row i again and compare it without keeping the text. The
  // second cell has a comma, quotes and a line break, and the third starts with spaces, so both
  // survive only if quoted.
  static CsvRow row(int i) {
    return {std::to_string(i), std::string(static_cast<std::size_t>(i % 97), 'n') + ", \"quoted\"\r\nline",
            "  " + std::string(static_cast<std::size_t>(i % 13), 'z'), ""};
  }

  std::uint64_t handedOut() const { return m_handedOut; }

protected:
  // Called when the current row is used up. Each call overwrites m_text with the next row, so one
  // row is held at a time.
  int_type underflow() override {
    if (m_next == m_rows) return traits_type::eof();
    m_text.clear();
    CsvWriter writer([this](std::string_view bytes) { m_text.append(bytes); });
    writer.writeRow(row(m_next++));
    m_handedOut += m_text.size();
    // Set after the row is complete, because appending may move the string's storage.
    setg(m_text.data(), m_text.data(), m_text.data() + m_text.size());
    return traits_type::to_int_type(m_text.front());
  }

private:
  int m_rows;
  int m_next = 0;
  std::string m_text;
  std::uint64_t m_handedOut = 0;
};

TEST(CsvReader, StreamsALargeFile) {
  constexpr int kRows = 100'000;  // about 9 MB
  GeneratedCsv source(kRows);
  std::istream in(&source);
  CsvReader reader(in);
  CsvRow row;
  ASSERT_TRUE(reader.readRow(row));
  // It has taken one block, not the file.
  EXPECT_LE(source.handedOut(), 128u * 1024);
  int count = 1;
  // A flag gathers the comparisons, so a mismatch shows as one failure and not as up to 100,000.
  bool allEqual = row == GeneratedCsv::row(0);
  while (reader.readRow(row)) {
    if (row != GeneratedCsv::row(count)) allEqual = false;
    ++count;
  }
  EXPECT_TRUE(allEqual);
  EXPECT_EQ(count, kRows);
  EXPECT_EQ(reader.rowNumber(), static_cast<std::uint64_t>(kRows));
  // That is 6,553,600 bytes, fifty times the bound checked after the first row, which a reader
  // gathering the whole file would have broken.
  EXPECT_GT(source.handedOut(), 50u * 128 * 1024);
}

}  // namespace
}  // namespace tolvane
