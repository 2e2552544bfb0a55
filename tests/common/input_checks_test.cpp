#include "common/input_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/recording_ui.h"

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

TEST(InputChecks, CategoryNameLosesEveryHashAndTellsOnce) {
  struct Case {
    std::string text, expected;
    bool told;
  };
  const std::vector<Case> cases = {
      {"Friends", "Friends", false}, {" two  words ", " two  words ", false}, {"a#b", "ab", true}, {"###", "", true},
      {"#x#y#", "xy", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::RecordingUi ui;
    EXPECT_EQ(cleanCategoryName(c.text), c.expected);
    EXPECT_EQ(ui.texts(),
              c.told ? std::vector<std::string>{"The character '#' is not allowed"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tolvane
