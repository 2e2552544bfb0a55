/*
 * Checks that findInvalidUtf8 finds the first malformed sequence, both in a string, where it gives
 * an offset, and in a stream, where it also gives line and column. The stream form must agree with
 * the string form, work across input blocks and throw CsvReadError for a stream that has failed.
 */
#include "csv/utf8_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "csv/csv_reader.h"

namespace tolvane {
namespace {

struct Utf8Case {
  const char* name;
  std::string text;
  // Offset of the first byte of the malformed sequence, not of the byte that reveals it: E6 97
  // followed by A gives 0, not 2. Empty means the text is valid.
  std::optional<std::size_t> fault;
};

TEST(Utf8Check, FindsTheFirstMalformedSequence) {
  const std::vector<Utf8Case> cases = {
      {"empty", "", std::nullopt},
      {"ASCII", "Name,Surname\r\n", std::nullopt},
      {"two, three and four bytes", "\xC3\xAB\xE6\x97\xA5\xF0\x9F\x98\x80", std::nullopt},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a",
       std::nullopt},
      {"highest code point", "\xF4\x8F\xBF\xBF", std::nullopt},
      {"last before surrogates", "\xED\x9F\xBF", std::nullopt},
      {"Latin-1 byte", "Zo\xEB", 2},
      {"lone continuation byte", "a\x80", 1},
      {"overlong two bytes", "\xC0\x80", 0},
      {"overlong two bytes, C1", "\xC1\xBF", 0},
      {"overlong three bytes", "\xE0\x80\x80", 0},
      {"overlong four bytes", "\xF0\x80\x80\x80", 0},
      {"surrogate", "ab\xED\xA0\x80", 2},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"F5 lead", "\xF5\x80\x80\x80", 0},
      {"FF", "\xFF", 0},
      {"missing continuation",
       "\xC3"
       "A",
       0},
      {"bad third byte",
       "\xE6\x97"
       "A",
       0},
      {"cut short by the end", "ab\xE6\x97", 2},
      {"fault after valid text", "Zo\xC3\xAB\xFF", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findInvalidUtf8(c.text), c.fault);
    std::istringstream in(c.text);
    const auto streamFault = findInvalidUtf8(in);
    EXPECT_EQ(streamFault.has_value(), c.fault.has_value());
    if (streamFault && c.fault) {
      EXPECT_EQ(streamFault->offset, *c.fault);
    }
  }
}

struct PositionCase {
  const char* name;
  std::string text;
  Utf8Fault fault;
};

// Lines and columns count from 1, and columns count bytes. In the second case Zo, the two bytes of
// C3 AB and the comma fill columns 1 to 5, so FF is in column 6, at offset 11 with the six bytes
// of the first line.
TEST(Utf8Check, TellsTheLineAndColumnOfTheFault) {
  const std::vector<PositionCase> cases = {
      {"first line", "ab\xFF", {2, 1, 3}},
      {"after CR LF", "Name\r\nZo\xC3\xAB,\xFF", {11, 2, 6}},
      {"after LF", "a\nb\n\xFF", {4, 3, 1}},
      {"after CR", "a\rb\r\xFF", {4, 3, 1}},
      {"inside a quoted multi-line cell", "a,\"x\r\ny\xFF\"", {7, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    const auto fault = findInvalidUtf8(in);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->offset, c.fault.offset);
    EXPECT_EQ(fault->line, c.fault.line);
    EXPECT_EQ(fault->column, c.fault.column);
  }
}

// The stream is checked in blocks; a character split between two blocks is
// still whole, and a fault far into a file is placed exactly.
TEST(Utf8Check, SequencesAcrossBlocks) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  // At 65536 - 4 the four-byte character ends exactly at offset 65536, at the next three lengths
  // it straddles that offset, and at the last it starts there.
  for (std::size_t length = 65536 - 4; length <= 65536; ++length) {
    SCOPED_TRACE(length);
    std::istringstream valid(std::string(length, 'a') + emoji + "b");
    EXPECT_FALSE(findInvalidUtf8(valid).has_value());
    // Without its fourth byte the character is cut short by the end, and the fault lies at its
    // first byte, even if that was in the block before.
    std::istringstream cut(std::string(length, 'a') + emoji.substr(0, 3));
    const auto fault = findInvalidUtf8(cut);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->offset, length);
  }
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "row,\xC3\xAB\r\n";  // 8 bytes a line
  text += "x\xC3";
  std::istringstream in(text);
  const auto fault = findInvalidUtf8(in);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->offset, 160'001u);
  EXPECT_EQ(fault->line, 20'001u);
  EXPECT_EQ(fault->column, 2u);
}

TEST(Utf8Check, AStreamThatNeverOpenedIsReported) {
  std::istringstream in("abc");
  // A failed stream yields no bytes and would otherwise pass for empty, valid text, so it has to
  // be reported by an exception.
  in.setstate(std::ios::failbit);
  EXPECT_THROW(findInvalidUtf8(in), CsvReadError);
}

}  // namespace
}  // namespace tolvane
