/*
 * Checks the order contact texts are sorted in, first under a locale given outright and then under
 * one chosen from environment variables. The tables list texts in their expected order, and the
 * loops compare neighbours or sort a reversed copy back, so one row serves as both input and
 * answer. The environment tests change state shared by the whole process, the variables and Qt's
 * default locale, and have to put it back for whatever runs after them. A ContactTextOrder made
 * without an argument is therefore built and used while the changed variables are in place.
 */
#include "common/contacts_sort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/user_locale.h"

namespace tolvane {
namespace {

// Reduces a comparison result to -1, 0 or 1, so that results of 5 and 1 both match an expected 1
// and the tables need not fix a magnitude.
int sign(int value) { return (value > 0) - (value < 0); }

struct CompareCase {
  const char* name;
  std::string left;
  std::string right;
  int ascending;  // sign of the ascending result; descending is its inverse
};

// Without a locale (the "C" locale) the order is Unicode's default, not the
// code points.
TEST(CompareContactTexts, OrdersByUnicodeCollationWithoutALocale) {
  const ContactTextOrder order{QLocale::c()};
  const std::vector<CompareCase> cases = {
      {"letter case is ignored", "Alice", "alice", 0},
      {"letters decide before case", "alice", "Bob", -1},
      {"upper before lower would be wrong here", "bob", "Alice", 1},
      {"shorter prefix first", "Ann", "anna", -1},
      {"empty text first", "", "a", -1},
      {"equal empty texts", "", "", 0},
      {"numbers by value", "Anna 9", "Anna 10", -1},
      {"leading digits by value", "10 Downing", "9 Elms", 1},
      {"accented letter beside its base", "Émile", "zed", -1},
      {"accent after the bare letter", "emile", "émile", -1},
      {"accented letters ignore case", "émile", "ÉMILE", 0},
      {"first differing letter decides", "Maria", "Marie", -1},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sign(order.compare(c.left, c.right)), c.ascending);
    // Swapping the arguments must flip the sign and leave a tie at 0; sorting relies on this
    // symmetry.
    EXPECT_EQ(sign(order.compare(c.right, c.left)), -c.ascending);
  }
}

// The last argument is true for ascending: "b" against "a" is positive with true and negative with
// false. A tie such as "A" and "a" stays 0 when the order is inverted.
TEST(CompareContactTexts, DescendingInvertsTheOrder) {
  EXPECT_GT(compareContactTexts("b", "a", true), 0);
  EXPECT_LT(compareContactTexts("b", "a", false), 0);
  EXPECT_EQ(compareContactTexts("A", "a", false), 0);
}

struct LocaleCase {
  const char* locale;
  std::vector<std::string> texts;  // in the locale's order
};

TEST(ContactTextOrder, SortsInEachLocalesOrder) {
  const std::vector<LocaleCase> cases = {
      {"C", {"anna", "émile", "Zack", "Zoë"}},
      {"fr_FR", {"anna", "cote", "côte", "émile", "Zack"}},
      {"de_DE", {"Mueller", "Müller", "Mutter", "Österreich", "Zack"}},
      // Å, Ä/Æ and Ö/Ø come after Z in the Nordic alphabets.
      {"nb_NO", {"anna", "Zack", "Ægir", "Øyvind", "Åse"}},
      {"sv_SE", {"anna", "Zack", "Åsa", "Ärla", "Örjan"}},
      // Ł after L, Ś after S, Ż after Z.
      {"pl_PL", {"Lucyna", "Łukasz", "Sabina", "Świętosław", "Zenon", "Żaneta"}},
      // The dotless ı before the dotted i; Ç after C.
      {"tr_TR", {"Cem", "Çağla", "Derya", "ışık", "inek", "Jale"}},
      {"en_GB", {"Flat 2", "Flat 10", "Flat 100", "flats"}},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.locale);
    const ContactTextOrder order{QLocale(QString::fromLatin1(c.locale))};
    // Given in reverse, sorted back into the locale's order.
    std::vector<std::string_view> reversed(c.texts.rbegin(), c.texts.rend());
    std::vector<std::string> sorted;
    // The result holds positions in the input, not texts, so each is looked up in the reversed
    // list. Three texts given fully reversed come back as positions 2, 1, 0.
    for (std::size_t position : order.sortedPositions(reversed, true)) sorted.emplace_back(reversed[position]);
    EXPECT_EQ(sorted, c.texts);
    // Neighbours must differ strictly, so a pair such as "cote" and "côte" may not count as equal.
    for (std::size_t i = 1; i < c.texts.size(); ++i)
      EXPECT_LT(order.compare(c.texts[i - 1], c.texts[i]), 0) << c.texts[i - 1] << " / " << c.texts[i];
  }
}

TEST(ContactTextOrder, EqualTextsKeepTheirPlaceBothWays) {
  const ContactTextOrder order{QLocale::c()};
  const std::vector<std::string_view> texts = {"b", "ANNA", "a", "anna"};
  // "ANNA" at 1 and "anna" at 3 are equal, so 1 stays before 3 in both directions. Merely
  // reversing the ascending result would give 0, 3, 1, 2.
  EXPECT_EQ(order.sortedPositions(texts, true), (std::vector<std::size_t>{2, 1, 3, 0}));
  EXPECT_EQ(order.sortedPositions(texts, false), (std::vector<std::size_t>{0, 1, 3, 2}));
}

// The environment's variables for the test's length, as they were after.
class ScopedEnvironment {
public:
  // Clears all four variables before setting the given ones; otherwise an LC_ALL from the machine
  // running the tests would leak into the cases. A name outside this list would be set but not
  // restored.
  explicit ScopedEnvironment(std::vector<std::pair<const char*, const char*>> values) {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LC_NUMERIC", "LANG"}) {
      const char* old = std::getenv(name);
      // The value is copied into a string because the pointer from getenv may not outlive the
      // unsetenv below. An empty optional records a variable that was not set, which differs from
      // one set to an empty text.
      m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(name);
    }
    for (const auto& [name, value] : values) ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_saved) {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }

private:
  std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// Under sv_SE, Ängström and Ås come after Z, even while the program's own
// number locale is "C".
TEST(ContactTextOrder, FollowsTheCollationTheEnvironmentNames) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    std::vector<std::string> texts;  // in the expected order
  };
  const std::vector<Case> cases = {
      {"LANG alone", {{"LANG", "sv_SE.UTF-8"}}, {"anna", "Zack", "Ås", "Ängström"}},
      {"LC_COLLATE over LANG", {{"LANG", "de_DE.UTF-8"}, {"LC_COLLATE", "sv_SE.UTF-8"}}, {"Zack", "Ås", "Ängström"}},
      {"LC_ALL over both",
       {{"LANG", "sv_SE.UTF-8"}, {"LC_COLLATE", "sv_SE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}},
       {"Ängström", "Ås", "Zack"}},
      {"LC_NUMERIC does not collate", {{"LANG", "de_DE.UTF-8"}, {"LC_NUMERIC", "sv_SE.UTF-8"}}, {"Ängström", "Zack"}},
      {"a modifier is ignored", {{"LANG", "sv_SE.UTF-8@euro"}}, {"Zack", "Åsa"}},
      {"none set: Unicode's order", {}, {"anna", "émile", "Zack"}},
      {"POSIX: Unicode's order", {{"LC_ALL", "POSIX"}}, {"Ängström", "anna", "Zack"}},
  };
  // A default-constructed QLocale takes on the current default, kept here because setDefault
  // changes it for the whole process.
  const QLocale programDefault = QLocale();
  QLocale::setDefault(QLocale::c());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the order, so the variables are in place when the order is built and are
    // restored only after it is gone, once per round.
    const ScopedEnvironment environment(c.environment);
    const ContactTextOrder order;
    for (std::size_t i = 1; i < c.texts.size(); ++i)
      EXPECT_LT(order.compare(c.texts[i - 1], c.texts[i]), 0) << c.texts[i - 1] << " / " << c.texts[i];
  }
  // A failed EXPECT_LT does not leave the function, so the default is set back even after a
  // mismatch.
  QLocale::setDefault(programDefault);
}

TEST(EnvironmentLocale, NumbersFollowLcNumeric) {
  // LC_ALL stays unset, so LC_NUMERIC decides the numbers, giving the French decimal comma, while
  // the collation falls back on LANG.
  const ScopedEnvironment environment({{"LANG", "en_GB.UTF-8"}, {"LC_NUMERIC", "fr_FR.UTF-8"}});
  EXPECT_EQ(numberLocaleFromEnvironment().toString(0.056, 'f', 3), QStringLiteral("0,056"));
  EXPECT_EQ(collationLocaleFromEnvironment().name(), QStringLiteral("en_GB"));
}

}  // namespace
}  // namespace tolvane
