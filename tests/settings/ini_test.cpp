/*
 * Checks the ini text class on strings alone, without touching a file: text is parsed, read or
 * written by section and key, and the serialized result is compared byte for byte.
 */
#include "settings/ini.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(IniText, ReadsKeysWithoutRegardToCaseOrPosition) {
  // The value starts after the first equals sign, so A=1=one reads as 1=one. Blanks around B's
  // equals sign and the carriage returns must not reach the values.
  IniText ini = IniText::Parse("; comment\r\n[settings]\r\nB = 2\r\nA=1=one\r\n[Other]\nA=x\n");
  EXPECT_EQ(ini.Read("Settings", "a"), "1=one");
  EXPECT_EQ(ini.Read("SETTINGS", "b"), "2");
  EXPECT_EQ(ini.Read("Other", "A"), "x");
  EXPECT_EQ(ini.Read("Settings", "missing", "fallback"), "fallback");
  EXPECT_EQ(ini.Read("Missing", "A", "d"), "d");
}

TEST(IniText, WritingKeepsOtherLinesAndEmptyValueRemovesTheKey) {
  IniText ini = IniText::Parse("; keep me\n[Settings]\nKeep=1\nDrop=2\n");
  ini.Write("Settings", "Drop", "");
  ini.Write("Settings", "keep", "3");
  ini.Write("Settings", "New", "4");
  EXPECT_EQ(ini.Serialize(), "; keep me\n[Settings]\nKeep=3\nNew=4\n");
}

TEST(IniText, WritingIntoAnEmptyTextCreatesTheSection) {
  IniText ini = IniText::Parse("");
  // Removing a key that is not there must not leave an empty section behind.
  ini.Write("Settings", "Gone", "");
  EXPECT_EQ(ini.Serialize(), "");
  ini.Write("Settings", "K", "v");
  EXPECT_EQ(ini.Serialize(), "[Settings]\nK=v\n");
  EXPECT_EQ(IniText::Parse(ini.Serialize()).Read("Settings", "K"), "v");
}

TEST(IniText, AValueWithALineBreakIsRefused) {
  IniText ini = IniText::Parse("[Settings]\nA=1\n");
  for (const char* value : {"x\ny", "x\r", "\r\nB=2"}) {
    EXPECT_THROW(ini.Write("Settings", "A", value), std::invalid_argument) << value;
  }
  EXPECT_EQ(ini.Serialize(), "[Settings]\nA=1\n");
}

}  // namespace
}  // namespace tolvane
