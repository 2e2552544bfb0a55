/*
 * Checks which characters phone numbers and postcodes may hold, how many a text has that are
 * refused, and how numbers and category names are stripped. The rules look at characters, not at
 * meaning: an empty text passes both checks, and "0039" is fine as either. Each test is a table of
 * texts with expected answers, and no state is shared.
 */
#include "common/input_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(InputChecks, PhoneAndPostcodeCharacters) {
  struct Case {
    std::string text;
    bool phone, postcode;
  };
  const std::vector<Case> cases = {
      {"", true, true},
      {"+", true, false},
      {"0039", true, true},
      {"+33 6 12 34 56 78", true, false},
      {"(020) 7946-0958", true, false},
      {"06.12.34/56", true, false},
      {"[0]1 2", true, false},
      {"+39+12", false, false},  // a "+" only at the start
      {" +33", false, false},
      {"SW1A 1AA", false, true},
      {"75008", true, true},
      {"D02-X285", false, true},
      {"\xC3\x85re 12", false, true},  // letters beyond ASCII
      {"12a", false, true},
      {"abc", false, true},
      {"1_2", false, false},
      {"\xD9\xA3", false, false},  // a digit of another script
      {"12#", false, false},
      {"1\x80", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isPhoneNumber(c.text), c.phone);
    EXPECT_EQ(isZipCode(c.text), c.postcode);
  }
}

TEST(InputChecks, RefusedCharactersAreCounted) {
  // The "x" and the "y" are refused. In "++" below only the second sign is, since a plus may open
  // the number.
  EXPECT_EQ(refusedCharacterCount(FieldCheck::Phone, "+33 6x1y"), 2u);
  EXPECT_EQ(refusedCharacterCount(FieldCheck::Phone, "++"), 1u);
  EXPECT_EQ(refusedCharacterCount(FieldCheck::Postcode, "SW1A_1AA!"), 2u);
  // C3 A9 is one accepted letter and FF is not valid UTF-8, which makes one refused character out
  // of three bytes.
  EXPECT_EQ(refusedCharacterCount(FieldCheck::Postcode, "\xC3\xA9\xFF"), 1u);
}

TEST(InputChecks, DialableNumberKeepsDigitsAndALeadingPlus) {
  // A plus counts as leading when only a blank stands before it, although isPhoneNumber refuses "
  // +33"; one after a digit is dropped, so "0033+1" gives "00331".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"+33 6 12 34 56 78", "+33612345678"},
      {"(020) 7946-0958", "02079460958"},
      {"06.12.34/56", "06123456"},
      {" +44 [0]20", "+44020"},
      {"0033+1", "00331"},
      {"", ""},
  };
  for (const auto& [text, number] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(dialableNumber(text), number);
  }
}

TEST(InputChecks, CategoryNameLosesEveryHash) {
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"Friends", "Friends"}, {" two  words ", " two  words "}, {"a#b", "ab"}, {"###", ""}, {"#x#y#", "xy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cleanCategoryName(c.text), c.expected);
  }
}

}  // namespace
}  // namespace tolvane
