#pragma once

#include <QCollator>
#include <QLocale>
#include <cstddef>
#include <string_view>
#include <vector>

namespace tolvane {

// The order of the contacts' texts (names in the lists, categories in the
// store): the collation of a locale, with numbers in a text compared by value
// ("Anna 9" before "Anna 10") and letter case ignored, so that texts that
// differ only in case compare equal. A text that is a prefix of another comes
// first. Where no locale is set (the "C" locale), the default Unicode order is
// used instead of the code points, so "émile" still sorts between "anna" and
// "Zack".
class ContactTextOrder {
public:
  // The order the user's environment asks for (LC_ALL, LC_COLLATE, LANG),
  // whatever locale the program uses for its numbers.
  ContactTextOrder();
  explicit ContactTextOrder(const QLocale& locale);

  // Negative, zero or positive.
  int compare(std::string_view left, std::string_view right) const;
  // The positions of `texts` in ascending or descending order; texts that
  // compare equal keep their order.
  std::vector<std::size_t> sortedPositions(const std::vector<std::string_view>& texts, bool ascending) const;

private:
  QCollator m_collator;
};

// ContactTextOrder of the user's locale; the sign is inverted when
// `ascending` is false.
int compareContactTexts(std::string_view left, std::string_view right, bool ascending);

}  // namespace tolvane
