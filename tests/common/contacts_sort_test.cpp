#include "common/contacts_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

int sign(int value) { return (value > 0) - (value < 0); }

struct CompareCase {
  const char* name;
  std::string left;
  std::string right;
  int ascending;  // sign of the ascending result; descending is its inverse
};

TEST(CompareContactTexts, OrdersByFoldedBytes) {
  const std::vector<CompareCase> cases = {
      {"letter case is ignored", "Alice", "alice", 0},
      {"case-folded letters decide", "alice", "Bob", -1},
      {"upper before lower would be wrong here", "bob", "Alice", 1},
      {"shorter prefix first", "Ann", "anna", -1},
      {"empty text first", "", "a", -1},
      {"equal empty texts", "", "", 0},
      // Folding goes to upper case: 'a' becomes 0x41, which is below '_' (0x5F).
      {"folded letter below underscore", "a", "_", -1},
      {"bracket above folded letter", "[x", "zed", 1},
      {"numbers compare as text", "10", "9", -1},
      {"non-ASCII after ASCII letters", "\xC3\x89mile", "zed", 1},
      {"non-ASCII bytes keep their case", "\xC3\xA9mile", "\xC3\x89mile", 1},
      {"first differing byte decides", "Maria", "Marie", -1},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sign(compareContactTexts(c.left, c.right, true)), c.ascending);
    EXPECT_EQ(sign(compareContactTexts(c.right, c.left, true)), -c.ascending);
    EXPECT_EQ(sign(compareContactTexts(c.left, c.right, false)), -c.ascending);
  }
}

}  // namespace
}  // namespace tolvane
