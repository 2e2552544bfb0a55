#include "exchange/text_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Every text in the same first slot: each lookup walks the one chain.
struct SameSlot {
  std::size_t operator()(std::string_view) const { return 0x1234'5678'0000'0001; }
};
// Every text first in the last slot, so that the chain wraps around to the start.
struct LastSlot {
  std::size_t operator()(std::string_view) const { return ~std::size_t{0}; }
};
// Two hashes only, told apart by their low bits: texts share a tag and a
// chain, or not, by their length.
struct ByLength {
  std::size_t operator()(std::string_view text) const { return text.size() % 2 == 0 ? 42 : 43; }
};

struct Step {
  std::string text;
  int value;
  // What findOrKeep finds: none when it keeps `value`.
  std::optional<int> found;
};

struct Case {
  const char* name;
  std::size_t most;
  std::vector<Step> steps;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"distinct texts are each kept", 4, {{"ann", 1, {}}, {"bob", 2, {}}, {"cid", 3, {}}, {"ann", 9, 1}}},
      {"a repeated text keeps its first value",
       3,
       {{"ann", 1, {}}, {"ann", 2, 1}, {"ann", 3, 1}, {"bob", 4, {}}, {"bob", 5, 4}}},
      {"the empty text is a text of its own", 2, {{"", 1, {}}, {"a", 2, {}}, {"", 3, 1}, {"a", 4, 2}}},
      {"texts that are prefixes of each other", 4, {{"a", 1, {}}, {"ab", 2, {}}, {"abc", 3, {}}, {"ab", 4, 2}}},
      {"a text with a NUL inside", 2, {{std::string("a\0b", 3), 1, {}}, {"a", 2, {}}, {std::string("a\0b", 3), 3, 1}}},
      {"filled to the most it was made for, every text found again",
       8,
       {{"t0", 0, {}},
        {"t1", 1, {}},
        {"t2", 2, {}},
        {"t3", 3, {}},
        {"t4", 4, {}},
        {"t5", 5, {}},
        {"t6", 6, {}},
        {"t7", 7, {}},
        {"t0", 9, 0},
        {"t7", 9, 7},
        {"t3", 9, 3}}},
  };
  return all;
}

template <typename Hash>
void runCases(const char* hash) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(hash) + ": " + c.name);
    LargeArena texts;
    TextTable<int, Hash> table(c.most, texts);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.text);
      const int* found = table.findOrKeep(step.text, step.value);
      EXPECT_EQ(found ? std::optional<int>(*found) : std::nullopt, step.found);
      const int* again = table.find(step.text);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(*again, step.found.value_or(step.value));
    }
    EXPECT_EQ(table.find("never kept"), nullptr);
  }
}

TEST(TextTable, KeepsAndFindsTextsWhateverTheirHashes) {
  runCases<std::hash<std::string_view>>("spread");
  runCases<SameSlot>("all in one slot");
  runCases<LastSlot>("all in the last slot");
  runCases<ByLength>("tags shared by length");
}

// The table does not grow: it is made for the most texts its caller keeps,
// and one more is a fault of the caller, told before anything is kept.
TEST(TextTable, ATextPastTheMostItWasMadeForIsRefused) {
  LargeArena texts;
  TextTable<int, SameSlot> table(3, texts, TextTable<int, SameSlot>::Expect::Fewer);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(table.full());
    EXPECT_EQ(table.findOrKeep("t" + std::to_string(i), i), nullptr);
  }
  EXPECT_TRUE(table.full());
  EXPECT_THROW((void)table.findOrKeep("t3", 3), std::logic_error);
  EXPECT_EQ(table.find("t3"), nullptr);
  ASSERT_NE(table.findOrKeep("t1", 9), nullptr);  // a text kept before is still found
  EXPECT_EQ(*table.find("t1"), 1);
}

TEST(TextTable, NothingIsKeptWhenMakingTheValueFails) {
  LargeArena texts;
  TextTable<int> table(2, texts);
  EXPECT_THROW(table.findOrMake("ann", []() -> int { throw std::runtime_error("no value"); }), std::runtime_error);
  EXPECT_EQ(table.find("ann"), nullptr);
  EXPECT_FALSE(table.full());
  EXPECT_EQ(table.findOrMake("ann", [] { return 7; }), 7);
  EXPECT_EQ(table.findOrMake("ann", []() -> int { throw std::runtime_error("not asked again"); }), 7);
}

}  // namespace
}  // namespace tolvane
