/*
 * Checks that splitText cuts a text at each separator and keeps empty pieces, with no trimming and
 * no regard for quotes. Text with n separators gives n + 1 pieces, except that empty text gives
 * none.
 */
#include "csv/split_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

struct SplitCase {
  const char* name;
  std::string text;
  char separator;
  std::vector<std::string> pieces;
};

TEST(SplitText, CutsAtEverySeparator) {
  const std::vector<SplitCase> cases = {
      {"empty text gives no pieces", "", '#', {}},
      {"one name", "General", '#', {"General"}},
      {"two names", "Friends#Work", '#', {"Friends", "Work"}},
      {"separator alone", "#", '#', {"", ""}},
      {"separator first", "#a", '#', {"", "a"}},
      {"separator last", "a#", '#', {"a", ""}},
      {"two in a row", "a##b", '#', {"a", "", "b"}},
      {"no trimming or quote handling", " Old friends #\"A\"", '#', {" Old friends ", "\"A\""}},
      {"other separator", "a,b#c", ',', {"a", "b#c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The list starts with an entry to show that splitText replaces its content; for empty text it
    // has to end up empty.
    std::vector<std::string> list = {"left over"};
    splitText(c.text, list, c.separator);
    EXPECT_EQ(list, c.pieces);
  }
}

}  // namespace
}  // namespace tolvane
