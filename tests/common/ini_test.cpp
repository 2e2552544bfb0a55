/*
 * Checks an ini text by parsing literals, writing keys and comparing the serialized result byte
 * for byte. Section and key names match in any letter case, and a write must leave comments and
 * other keys as they were. A refused write must change nothing.
 */
#include "common/ini.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(IniText, ReadsKeysWithoutRegardToCaseOrPosition) {
  // The value of A shows that a line splits at its first "=" alone, and "B = 2" that blanks around
  // the sign are dropped.
  IniText ini = IniText::parse("; comment\r\n[settings]\r\nB = 2\r\nA=1=one\r\n[Other]\nA=x\n");
  EXPECT_EQ(ini.read("Settings", "a"), "1=one");
  EXPECT_EQ(ini.read("SETTINGS", "b"), "2");
  EXPECT_EQ(ini.read("Other", "A"), "x");
  EXPECT_EQ(ini.read("Settings", "missing", "fallback"), "fallback");
  EXPECT_EQ(ini.read("Missing", "A", "d"), "d");
}

TEST(IniText, WritingKeepsOtherLinesAndEmptyValueRemovesTheKey) {
  IniText ini = IniText::parse("; keep me\n[Settings]\nKeep=1\nDrop=2\n");
  ini.write("Settings", "Drop", "");
  // The lookup finds "Keep" and retains its spelling and place, so the result reads "Keep=3"; a
  // new key is added after it.
  ini.write("Settings", "keep", "3");
  ini.write("Settings", "New", "4");
  EXPECT_EQ(ini.serialize(), "; keep me\n[Settings]\nKeep=3\nNew=4\n");
}

TEST(IniText, WritingIntoAnEmptyTextCreatesTheSection) {
  IniText ini = IniText::parse("");
  // Removing a key that does not exist must not create its section.
  ini.write("Settings", "Gone", "");
  EXPECT_EQ(ini.serialize(), "");
  ini.write("Settings", "K", "v");
  EXPECT_EQ(ini.serialize(), "[Settings]\nK=v\n");
  EXPECT_EQ(IniText::parse(ini.serialize()).read("Settings", "K"), "v");
}

TEST(IniText, AValueWithALineBreakIsRefused) {
  IniText ini = IniText::parse("[Settings]\nA=1\n");
  for (const char* value : {"x\ny", "x\r", "\r\nB=2"}) {
    EXPECT_THROW(ini.write("Settings", "A", value), std::invalid_argument) << value;
  }
  EXPECT_EQ(ini.serialize(), "[Settings]\nA=1\n");
}

// Found by fuzzing: a line of its own ending in a run of CRs lost one CR at
// every save.
TEST(IniText, WritingOutAndReadingBackKeepsTheText) {
  for (const char* text : {"; comment\r\n[Settings]\r\nA=1\r\n", "=novalue\r\r\r\n[Settings]\nA=1\n", "junk\r\r"}) {
    SCOPED_TRACE(text);
    const std::string once = IniText::parse(text).serialize();
    // Compared with the first output rather than the original, so the first pass may tidy the text
    // but the second must change nothing.
    EXPECT_EQ(IniText::parse(once).serialize(), once);
  }
}

}  // namespace
}  // namespace tolvane
