/*
 * Checks the exact bytes CsvWriter produces, when it hands them over, and how it reports a stream
 * that cannot take them. The writer is tried with both of its targets, a callback that receives
 * finished rows and a std::ostream.
 */
#include "csv/csv_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "csv/csv_test_helpers.h"

namespace tolvane {
namespace {

using test::CsvRows;
using test::writeAllRows;

struct WriteCase {
  const char* name;
  CsvRows rows;
  std::string bytes;
};

// A cell is quoted when it holds a comma, a quote, CR or LF, or when it starts or ends with a
// space or tab. A row without cells and a row with one empty cell give the same bytes, so the
// difference is lost on reading back.
TEST(CsvWriter, FollowsTheWritingRules) {
  const std::vector<WriteCase> cases = {
      {"plain cells", {{"a", "b"}}, "a,b\r\n"},
      {"CR LF after every row, the last included", {{"a"}, {"b"}}, "a\r\nb\r\n"},
      {"empty cells are not quoted", {{"", "", ""}}, ",,\r\n"},
      {"one empty cell is an empty line", {{""}}, "\r\n"},
      {"no cells is an empty line", {{}}, "\r\n"},
      {"leading space", {{" a"}}, "\" a\"\r\n"},
      {"trailing space", {{"a "}}, "\"a \"\r\n"},
      {"leading tab", {{"\ta"}}, "\"\ta\"\r\n"},
      {"trailing tab", {{"a\t"}}, "\"a\t\"\r\n"},
      {"blanks only", {{"  "}}, "\"  \"\r\n"},
      {"inner blanks are not quoted", {{"a b\tc"}}, "a b\tc\r\n"},
      {"comma", {{"a,b"}}, "\"a,b\"\r\n"},
      {"CR", {{"a\rb"}}, "\"a\rb\"\r\n"},
      {"LF", {{"a\nb"}}, "\"a\nb\"\r\n"},
      {"quotes are doubled", {{"say \"hi\""}}, "\"say \"\"hi\"\"\"\r\n"},
      {"a lone quote", {{"\""}}, "\"\"\"\"\r\n"},
      {"semicolon is not special", {{"a;b"}}, "a;b\r\n"},
      {"category separator is not special", {{"Friends#Work"}}, "Friends#Work\r\n"},
      {"non-ASCII is written as its bytes", {{"Zo\xC3\xAB"}}, "Zo\xC3\xAB\r\n"},
      {"header row",
       {{"Name", "Surname", "Nickname", "Telephone", "Mobile phone", "Address", "City", "State-province", "Country",
         "Zip", "Email", "Webpage", "Comments", "Categories"}},
       "Name,Surname,Nickname,Telephone,Mobile phone,Address,City,State-province,Country,Zip,Email,Webpage,Comments,"
       "Categories\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeAllRows(c.rows), c.bytes);
  }
}

// The export hands each row to the file as soon as it is built, so the
// writer must not gather the document.
TEST(CsvWriter, HandsEachRowToTheSinkWhenItEnds) {
  std::vector<std::string> calls;
  CsvWriter writer([&calls](std::string_view row) { calls.emplace_back(row); });
  writer.writeCell("a");
  writer.writeCell("b,c");
  // Two cells are complete here, yet the sink has received nothing; endRow then passes them on in
  // one call together with their line break.
  EXPECT_TRUE(calls.empty());
  writer.endRow();
  writer.writeRow({"d"});
  EXPECT_EQ(calls, (std::vector<std::string>{"a,\"b,c\"\r\n", "d\r\n"}));
}

TEST(CsvWriter, WritesToAStream) {
  std::ostringstream out;
  CsvWriter writer(out);
  writer.writeRow({"a", " b"});
  EXPECT_EQ(out.str(), "a,\" b\"\r\n");
}

TEST(CsvWriter, AFailingStreamIsReported) {
  // A stream without a buffer has badbit set from the start, so writing to it fails without
  // needing a full disk.
  std::ostream out(nullptr);
  CsvWriter writer(out);
  EXPECT_THROW(writer.writeRow({"a"}), CsvWriteError);
}

}  // namespace
}  // namespace tolvane
