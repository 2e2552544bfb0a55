#include "exchange/duplicate_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(DuplicateKeys, FoldsCaseAccentsAndSpaces) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"Anna", "ANNA", true},
      {"\xC3\x89mile", "emile", true},        // É
      {"Jos\xC3\xA9", "Jose\xCC\x81", true},  // é precomposed and combined
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", true},  // ß folds to ss
      {"  Mary   Ann ", "mary ann", true},
      {"\tJOS\xC3\xA9  Luis\r\n", "jose luis", true},  // blanks squeezed alike in any text
      {"\xC3\x98ystein", "oystein", false},            // Ø is a letter of its own, not an accented O
      {"Anna", "Anne", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(foldForComparison(c.a) == foldForComparison(c.b), c.same);
  }
}

TEST(DuplicateKeys, CellphoneKeepsDigitsAndALeadingPlus) {
  ContactTexts texts{};
  texts[static_cast<std::size_t>(ContactField::MobileTelephone)] = "+49 (170) 555-01.02";
  EXPECT_EQ(duplicateKeys(texts).cellphone, "+491705550102");
  texts[static_cast<std::size_t>(ContactField::MobileTelephone)] = "12";
  EXPECT_EQ(duplicateKeys(texts).cellphone, "");
  EXPECT_EQ(duplicateKeys(texts).fullName, "");
}

}  // namespace
}  // namespace tolvane
