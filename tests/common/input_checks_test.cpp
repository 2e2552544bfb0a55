#include "common/input_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(InputChecks, PhoneAndZipCharacters) {
  struct Case {
    std::string text;
    bool phone, zip;
  };
  const std::vector<Case> cases = {
      {"", true, true},        {"+", true, false},      {"0039", true, true},    {"+39+12+", true, false},
      {"12 34", false, false}, {"12-34", false, false}, {"(012)", false, false}, {"1.2", false, false},
      {"abc", false, false},   {"12a", false, false},   {"٣", false, false},     {"1/2", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isPhoneNumber(c.text), c.phone);
    EXPECT_EQ(isZipCode(c.text), c.zip);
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
