// The small text helpers every layer shares: UTF-8, Base64, trimming, yes/no, numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/text.h"
#include "common/utf8.h"

namespace tolvane {
namespace {

// The rows sit on both sides of each limit. An overlong form spells a value that fits in fewer
// bytes: E0 9F BF would be 0x7FF, which DF BF already encodes. F4 90 80 80 would be 0x110000, one
// past the last code point.
TEST(DecodeUtf8, TakesWellFormedCharactersAndRefusesEverythingElse) {
  struct Case {
    const char* name;
    // A std::string, so that a row can hold a zero byte; a plain "\0" literal would convert to an
    // empty text.
    std::string bytes;
    std::optional<Utf8Char> expected;
  };
  const std::vector<Case> cases = {
      {"ASCII", "A", Utf8Char{U'A', 1}},
      {"NUL", std::string(1, '\0'), Utf8Char{0, 1}},
      {"two bytes, smallest", "\xC2\x80", Utf8Char{0x80, 2}},
      {"two bytes, largest", "\xDF\xBF", Utf8Char{0x7FF, 2}},
      {"three bytes, smallest", "\xE0\xA0\x80", Utf8Char{0x800, 3}},
      {"just below the surrogates", "\xED\x9F\xBF", Utf8Char{0xD7FF, 3}},
      {"just above the surrogates", "\xEE\x80\x80", Utf8Char{0xE000, 3}},
      {"four bytes, smallest", "\xF0\x90\x80\x80", Utf8Char{0x10000, 4}},
      {"the last code point", "\xF4\x8F\xBF\xBF", Utf8Char{0x10FFFF, 4}},
      {"only the first character is read", "\xC3\xA9z", Utf8Char{0xE9, 2}},
      {"empty", "", std::nullopt},
      {"lone continuation byte", "\x80", std::nullopt},
      {"overlong NUL", "\xC0\x80", std::nullopt},
      {"overlong slash", "\xC1\xAF", std::nullopt},
      {"overlong in three bytes", "\xE0\x9F\xBF", std::nullopt},
      {"overlong in four bytes", "\xF0\x8F\xBF\xBF", std::nullopt},
      {"first surrogate", "\xED\xA0\x80", std::nullopt},
      {"last surrogate", "\xED\xBF\xBF", std::nullopt},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"lead byte F5", "\xF5\x80\x80\x80", std::nullopt},
      {"lead byte FF", "\xFF", std::nullopt},
      {"cut short", "\xE2\x82", std::nullopt},
      {"continuation missing", "\xE2\x28\xA1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Utf8Char> decoded = decodeUtf8(c.bytes);
    // An ASSERT, because the lines below read both optionals and need them to agree; a mismatch
    // ends the test and skips the remaining rows.
    ASSERT_EQ(decoded.has_value(), c.expected.has_value());
    if (!decoded) continue;
    EXPECT_EQ(decoded->codePoint, c.expected->codePoint);
    EXPECT_EQ(decoded->length, c.expected->length);
    // Written back, a character gives the bytes it was read from.
    std::string written;
    appendUtf8(decoded->codePoint, written);
    // Only the bytes that were read are compared, as a row may hold more: C3 A9 followed by "z"
    // has length 2.
    EXPECT_EQ(written, c.bytes.substr(0, decoded->length));
  }
}

TEST(Base64, EncodesTheStandardVectors) {
  struct Case {
    std::string bytes, text;
  };
  // Three bytes become four characters of six bits each, padded with "=". "f" is 01100110, which
  // splits into 011001 (25, "Z") and 10 filled up to 100000 (32, "g"), then two pads. FB FF BF
  // gives 62, 63, 62, 63 and so covers the last two characters of the alphabet.
  const std::vector<Case> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
      {std::string(3, '\0'), "AAAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encodeBase64(c.bytes), c.text);
    EXPECT_EQ(decodeBase64(c.text), c.bytes);
  }
}

TEST(Base64, DecodesByGroupsOfFour) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  // A last group of fewer than four characters is dropped, so "QUJDRA" yields just "ABC", while
  // padding ends its own group and decoding goes on with the next. In "Q!==" the "Q" is 16 and the
  // "!" counts as 0, which gives 16 × 4 = 64, "@".
  const std::vector<Case> cases = {
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA", "ABC"},
      {"QQ==QUI=", "AAB"},
      {"", ""},
      {"QUJ", ""},
      {"QQ=x", "A"},
      // Outside the alphabet a character reads as "A": meaningless bytes, never a failure.
      {"!!!!", std::string(3, '\0')},
      {"Q!==", "@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeBase64(c.text), c.bytes);
  }
}

TEST(Trim, TakesTheGivenBlanksOffBothEnds) {
  struct Case {
    std::string text, blanks, trimmed;
  };
  // The second text is a set of characters, not a sequence. Inner blanks stay, a text of nothing
  // but blanks becomes empty, and an empty set takes nothing off.
  const std::vector<Case> cases = {
      {"  a b  ", " ", "a b"}, {"\t\r\na\r\n", std::string(kBlanks), "a"},
      {"   ", " ", ""},        {"", " ", ""},
      {"a\r", " \t", "a\r"},   {"x", "", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim(c.text, c.blanks), c.trimmed);
  }
  // Without a second argument, spaces, tabs and line breaks are taken off.
  EXPECT_EQ(trim(" \tword\r\n"), "word");
}

TEST(ParseBoolean, WordsAndNumbers) {
  struct Case {
    const char* text;
    std::optional<bool> value;
  };
  // Any nonzero whole number is true, even one too large for 64 bits, so overflow must not turn it
  // into a failure. A text that is neither word nor number gives no value rather than false, which
  // lets a caller tell it from a plain "0".
  const std::vector<Case> cases = {
      {"true", true},        {"TRUE", true},        {"False", false},
      {" true\r\n", true},   {"1", true},           {"0", false},
      {"-1", true},          {"00", false},         {"99999999999999999999", true},
      {"", std::nullopt},    {"   ", std::nullopt}, {"yes", std::nullopt},
      {"1x", std::nullopt},  {"+1", std::nullopt},  {"tru", std::nullopt},
      {"0.5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseBoolean(c.text), c.value);
  }
}

// The cost per SMS as the settings file stores it and the send asks about it.
TEST(FormatDecimal, ShortestFormInFifteenDigitsWhateverTheLocale) {
  struct Case {
    double value;
    const char* text;
  };
  // Fifteen digits hide the rounding error of binary fractions: 0.1 + 0.2 is 0.30000000000000004
  // in 17 digits but "0.3" here.
  const std::vector<Case> cases = {
      {0, "0"},
      {0.056, "0.056"},
      {0.056 * 3, "0.168"},
      {1, "1"},
      {0.1 + 0.2, "0.3"},
      {1e-05, "1e-05"},
      {2.5e-7, "2.5e-07"},
      {123456.75, "123456.75"},
      {1.0 / 3, "0.333333333333333"},
  };
  // Copied into a string, because a later setlocale call may overwrite the text behind the
  // returned pointer.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  // Where this locale is missing the call changes nothing, and the rows are then checked under the
  // locale already set.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma, where installed
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatDecimal(c.value), c.text);
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_NUMERIC, before.c_str());
}

}  // namespace
}  // namespace tolvane
