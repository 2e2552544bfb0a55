/*
 * Writes cells that are hard to keep intact with CsvWriter and reads the bytes back with
 * CsvReader, expecting the same rows. It checks that the writer quotes whatever the reader would
 * otherwise trim, split or unquote.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/csv_test_helpers.h"

namespace tolvane {
namespace {

using test::CsvRows;
using test::readAllRows;
using test::writeAllRows;

struct AwkwardCell {
  const char* name;
  std::string text;
};

const std::vector<AwkwardCell>& awkwardCells() {
  static const std::vector<AwkwardCell> cells = {
      {"empty", ""},
      {"comma", "Smith, John"},
      {"quotes", "say \"hi\""},
      {"quote first", "\"quoted\" first"},
      {"quote last", "last \"quoted\""},
      {"lone quote", "\""},
      {"looks quoted with a tail", "\"a\"b"},
      {"CR LF", "line1\r\nline2"},
      {"lone CR", "line1\rline2"},
      {"lone LF", "line1\nline2"},
      {"line break at the end", "text\r\n"},
      {"leading and trailing spaces", "  padded  "},
      {"leading and trailing tabs", "\tpadded\t"},
      {"trailing space only", "padded  "},
      {"trailing tab only", "padded\t"},
      {"blanks only", " \t "},
      {"non-ASCII", "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {"categories with spaces and quotes", " Old friends #Work \"A\"#General"},
  };
  return cells;
}

TEST(CsvRoundTrip, EachAwkwardCellReadsBackUnchanged) {
  for (const auto& cell : awkwardCells()) {
    SCOPED_TRACE(cell.name);
    // The text is tried between two cells, alone in its row, and before an empty last cell. Alone,
    // the empty text becomes a bare line break, which has to come back as one empty cell and not
    // as no row.
    const CsvRows rows = {{"before", cell.text, "after"}, {cell.text}, {cell.text, ""}};
    EXPECT_EQ(readAllRows(writeAllRows(rows)), rows);
  }
}

TEST(CsvRoundTrip, AllAwkwardCellsInOneRow) {
  CsvRow row;
  for (const auto& cell : awkwardCells()) row.push_back(cell.text);
  // The row with one empty cell checks that an empty line between full rows is kept.
  const CsvRows rows = {{"Name", "Comments"}, row, row, {""}, row};
  EXPECT_EQ(readAllRows(writeAllRows(rows)), rows);
}

}  // namespace
}  // namespace tolvane
