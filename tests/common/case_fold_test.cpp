/*
 * Runs foldCase over tables of texts and compares the result byte for byte with the expected
 * folded form. The first table covers case and accents in several scripts, then input that is not
 * valid UTF-8; the second covers letters that have no decomposition and need a replacement of
 * their own.
 */
#include "common/case_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(FoldCase, TextsThatDifferOnlyInLetterCaseOrAccentsFoldAlike) {
  struct Case {
    const char* name;
    std::string text;
    std::string folded;
  };
  // Case can change more than the last byte: Greek capital sigma CE A3 becomes CF 83, so folding
  // has to work on whole code points. The Deseret row goes from U+10400 to U+10428, beyond the
  // 16-bit range. In the broken rows the bad bytes stay, yet the A and Z around a lone 80 are
  // still folded.
  const std::vector<Case> cases = {
      {"ASCII", "Anna SMITH", "anna smith"},
      {"Latin beyond ASCII", "Émilie ÅSA", "emilie asa"},
      {"French", "Françoise ÉLOÏSE", "francoise eloise"},
      {"German", "MüLLER Öl", "muller ol"},
      {"Nordic", "Zoë Åse Øyvind", "zoe ase oyvind"},
      {"Polish", "Łódź Święto", "lodz swieto"},
      {"Turkish dotted capital I", "İstanbul", "istanbul"},
      {"Turkish dotless i", "ışık", "isik"},
      {"already decomposed", "émile", "emile"},
      {"Vietnamese, two marks", "Nguyễn", "nguyen"},
      {"Greek", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},
      {"Cyrillic", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD"},
      {"four-byte letter (Deseret)", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      {"no letters", "+46 8 123 456 %_'", "+46 8 123 456 %_'"},
      {"empty", "", ""},
      // Broken bytes pass as they are rather than being lost or replaced.
      {"lone continuation byte", "A\x80Z", "a\x80z"},
      {"truncated sequence", "\xC3", "\xC3"},
      {"overlong encoding", "\xC0\x81", "\xC0\x81"},
      {"surrogate half", "\xED\xA0\x80", "\xED\xA0\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(foldCase(c.text), c.folded);
  }
}

// Letters without a decomposition fold to what is typed for them on a
// keyboard without those keys, in either case.
TEST(FoldCase, LettersOfTheirOwnFoldAsTheyAreTyped) {
  struct Case {
    const char* typed;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"lukasz", "Łukasz"},     {"oyvind", "Øyvind"},
      {"strasse", "Straße"},    {"strasse", "STRAẞE"},
      {"aero", "Ærø"},          {"oeuvre", "Œuvre"},
      {"coeur", "cœur"},        {"dorde", "Đorđe"},
      {"thora", "Þóra"},        {"gudmundsdottir", "Guðmundsdóttir"},
      {"sigurdur", "SIGURÐUR"}, {"isik", "IŞIK"},
      {"isik", "ışık"},         {"nana", "Ŋaŋa"},
      {"hajtu", "ĦAJTU"},       {"tath", "ŦAŧH"},
      {"kaval", "ĸaval"},       {"borge", "Børge"},
      {"aeble", "æble"},
  };
  for (const Case& c : cases) {
    // The written form names the row, since some typed forms occur twice.
    SCOPED_TRACE(c.written);
    EXPECT_EQ(foldCase(c.written), c.typed);
  }
}

}  // namespace
}  // namespace tolvane
