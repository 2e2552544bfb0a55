/*
 * Checks how vCard text is split into cards and properties, and how values are unfolded, decoded
 * and split. readVcards is run on short texts and one fixture, and the tests look at each card's
 * properties, its `problem` and its `skipped` lines. A `problem` marks a card as broken, whereas a
 * skipped line costs only that property. Backslash escapes are left in the values by readVcards
 * and resolved by splitVcardValue, which has its own test at the end.
 */
#include "vcard/vcard_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_join.h"
#include "vcard_test_helpers.h"

namespace tolvane {
namespace {

// The value of the first property called `name` in the only card of `text`.
std::string valueOf(const std::string& text, const std::string& name) {
  const std::vector<VcardCard> cards = readVcards(text);
  // Anything other than one sound card gives a text in angle brackets, so a failing comparison
  // shows the reason.
  if (cards.size() != 1) return joinText("<", std::to_string(cards.size()), " cards>");
  if (!cards[0].problem.empty()) return joinText("<", cards[0].problem, ">");
  for (const VcardProperty& property : cards[0].properties) {
    // The match is exact, so the lower-case card in the test below passes only because the reader
    // turns property names into upper case.
    if (property.name == name) return property.value;
  }
  return "<none>";
}

TEST(VcardReader, UnfoldsAndDecodesValues) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  // Unfolding removes the line break and just one space or tab, so "ab", tab, " cd" gives "ab cd".
  // It has to work on bytes before decoding, or the two halves of a character cut by a fold could
  // not be joined. In quoted-printable "a=3Db=" the "=3D" becomes "=" and the last "=" joins the
  // next line, giving "a=bc" and the accented letter.
  const std::vector<Case> cases = {
      {"CR LF", "BEGIN:VCARD\r\nNOTE:a\r\nEND:VCARD\r\n", "a"},
      {"LF only", "BEGIN:VCARD\nNOTE:a\nEND:VCARD\n", "a"},
      {"CR only", "BEGIN:VCARD\rNOTE:a\rEND:VCARD\r", "a"},
      {"no line end at the end", "BEGIN:VCARD\nNOTE:a\nEND:VCARD", "a"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "BEGIN:VCARD\nNOTE:a\nEND:VCARD\n",
       "a"},
      {"folded with a space", "BEGIN:VCARD\r\nNOTE:ab\r\n cd\r\nEND:VCARD\r\n", "abcd"},
      {"folded with a tab, space kept", "BEGIN:VCARD\r\nNOTE:ab\r\n\t cd\r\nEND:VCARD\r\n", "ab cd"},
      {"fold inside a character", "BEGIN:VCARD\r\nNOTE:Zo\xC3\r\n \xAB\r\nEND:VCARD\r\n", "Zo\xC3\xAB"},
      {"quoted-printable soft break",
       "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=3Db=\r\nc=C3=A9\r\nEND:VCARD\r\n", "a=bc\xC3\xA9"},
      {"quoted-printable bare, broken escape kept", "BEGIN:VCARD\nNOTE;QUOTED-PRINTABLE:100=%\nEND:VCARD\n", "100=%"},
      {"Latin-1", "BEGIN:VCARD\nNOTE;CHARSET=ISO-8859-1:caf\xE9\nEND:VCARD\n", "caf\xC3\xA9"},
      {"windows-1252 quoted-printable",
       "BEGIN:VCARD\nNOTE;CHARSET=windows-1252;ENCODING=QUOTED-PRINTABLE:=80 5\nEND:VCARD\n", "\xE2\x82\xAC 5"},
      {"escapes stay for the mapping", "BEGIN:VCARD\nNOTE:a\\,b\\nc\nEND:VCARD\n", "a\\,b\\nc"},
      {"lower-case names", "begin:vcard\nnote:a\nend:vcard\n", "a"},
      {"colon inside a quoted parameter", "BEGIN:VCARD\nNOTE;X-A=\"b:c\":d\nEND:VCARD\n", "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(valueOf(c.text, "NOTE"), c.expected);
  }
}

TEST(VcardReader, ReadsGroupsAndEverySpellingOfTypes) {
  const std::vector<VcardCard> cards = readVcards(
      "BEGIN:VCARD\nitem1.TEL;type=CELL;TYPE=pref:1\nTEL;CELL;VOICE:2\nTEL;TYPE=\"Cell,Home\":3\nTEL;TYPE=work,cell:4\n"
      "TEL;PREF=1;TYPE=home:5\nEND:VCARD\n");
  ASSERT_EQ(cards.size(), 1u);
  // The indexes below follow the order of the TEL lines in the text; the values 1 to 5 match
  // tel[0] to tel[4].
  const std::vector<VcardProperty>& tel = cards[0].properties;
  ASSERT_EQ(tel.size(), 5u);
  EXPECT_EQ(tel[0].group, "item1");
  EXPECT_EQ(tel[0].name, "TEL");
  // Four spellings must give the same type: TYPE= with one value, a bare CELL, a quoted list and a
  // plain list. Asking for "cell" also finds "CELL", so case does not matter.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(tel[i].hasType("cell")) << i;
  EXPECT_FALSE(tel[4].hasType("cell"));
  EXPECT_TRUE(tel[2].hasType("HOME"));
  // Preference can be written as a type, as in TYPE=pref, or as a parameter of its own, as in
  // PREF=1.
  EXPECT_TRUE(tel[0].isPreferred());
  EXPECT_FALSE(tel[1].isPreferred());
  EXPECT_TRUE(tel[4].isPreferred());
}

TEST(VcardReader, BrokenCardsAreToldAndTheOthersRead) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<bool> broken;  // per card
  };
  const std::vector<Case> cases = {
      {"no END before the next card", "BEGIN:VCARD\nN:a\nBEGIN:VCARD\nN:b\nEND:VCARD\n", {true, false}},
      {"file ends inside a card", "BEGIN:VCARD\nN:a\nEND:VCARD\nBEGIN:VCARD\nN:b\n", {false, true}},
      {"text around the cards ignored", "hello\nBEGIN:VCARD\nN:a\nEND:VCARD\nbye\n", {false}},
      {"no cards at all", "Name,Surname\nAnn,Lee\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<VcardCard> cards = readVcards(c.text);
    std::vector<bool> broken;
    for (const VcardCard& card : cards) broken.push_back(!card.problem.empty());
    // Comparing the lists checks the number of cards too, so text outside the cards must not yield
    // an extra one.
    EXPECT_EQ(broken, c.broken);
  }
}

// A line that cannot be read is left out with its reason; the card keeps
// every other property.
TEST(VcardReader, AnUnreadableLineIsSkippedAndItsCardKept) {
  struct Case {
    const char* what;
    std::string line;
    std::string reason;
  };
  // The overlong case spells "/" in two bytes, C0 AF, which UTF-8 forbids, so a decoder that
  // merely combined the bits would wrongly accept it.
  const std::vector<Case> cases = {
      {"a bare name", "FN", "not a vCard property (a name, then a colon and the value)"},
      {"an empty property name", ":x", "not a vCard property (a name, then a colon and the value)"},
      {"not UTF-8 and no charset named", "NOTE:caf\xE9", "the NOTE text is not UTF-8"},
      {"overlong UTF-8", "NOTE:\xC0\xAF", "the NOTE text is not UTF-8"},
      {"unknown charset", "NOTE;CHARSET=X-NOWHERE:a", "the NOTE text is not in the character set X-NOWHERE it names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<VcardCard> cards =
        readVcards("BEGIN:VCARD\nVERSION:3.0\n" + c.line + "\nN:Lee;Ann;;;\nEND:VCARD\n");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].problem, "");
    ASSERT_EQ(cards[0].skipped.size(), 1u);
    EXPECT_EQ(cards[0].skipped[0].line, 3u);
    EXPECT_EQ(cards[0].skipped[0].reason, c.reason);
    // VERSION counts as a property, so the two left are VERSION and N, with N at index 1.
    ASSERT_EQ(cards[0].properties.size(), 2u);
    EXPECT_EQ(cards[0].properties[1].value, "Lee;Ann;;;");
  }
}

TEST(VcardReader, ThreeCardsWithABrokenOneInTheMiddle) {
  const std::vector<VcardCard> cards = readVcards(test::vcardFixture("three_cards_broken.vcf"));
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_TRUE(cards[0].problem.empty());
  EXPECT_EQ(cards[1].problem, "the card has no END:VCARD before the next card begins");
  EXPECT_EQ(cards[1].skipped.at(0).line, 8u);
  EXPECT_EQ(cards[1].line, 5u);
  EXPECT_TRUE(cards[2].problem.empty());
  EXPECT_EQ(cards[2].properties.at(1).value, "Third;Card;;;");
}

TEST(VcardReader, SplitsStructuredValuesAtUnescapedSeparators) {
  struct Case {
    std::string value;
    char separator;
    std::vector<std::string> expected;
  };
  // A separator splits unless a backslash stands before it. In the "back" case the first backslash
  // escapes the second, so the semicolon after them still splits. Both \n and \N mean a line
  // break, while an unknown escape or a lone backslash at the end stays as written.
  const std::vector<Case> cases = {
      {"a;b;;c", ';', {"a", "b", "", "c"}},
      {"a\\;b;c", ';', {"a;b", "c"}},
      {"x\\,y,z", ',', {"x,y", "z"}},
      {"one\\ntwo\\Nthree", ';', {"one\ntwo\nthree"}},
      {"back\\\\;slash", ';', {"back\\", "slash"}},
      {"unknown \\q kept", ';', {"unknown \\q kept"}},
      {"ends with \\", ';', {"ends with \\"}},
      {"", ';', {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(splitVcardValue(c.value, c.separator), c.expected);
  }
}

}  // namespace
}  // namespace tolvane
