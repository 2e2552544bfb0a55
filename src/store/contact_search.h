#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/contact.h"

namespace tolvane {

// What a search asks for: contacts with `text` in `field`, or in any field
// when none, among the contacts of `categoryId`, or of every category when
// none.
struct ContactSearch {
  std::string text;
  std::optional<ContactField> field;
  std::optional<std::int32_t> categoryId;
};

// The fields that hold phone numbers, which a search with digits matches on
// their digits alone.
bool isPhoneField(ContactField field);

// A search text made ready to be matched against many texts. A text matches
// when it contains the search text, letter case and accents aside (both
// folded by foldCase), with "%" standing for any run of characters and "_"
// for any one character, as in SQL LIKE; "ø" is found as "o" and as "oe". A phone number also matches when
// its digits contain the digits of the search text ("79460958" finds
// "+44 20 7946 0958").
class SearchPattern {
public:
  explicit SearchPattern(std::string_view text);
  // The folded texts it held were contacts' texts.
  ~SearchPattern();
  SearchPattern(const SearchPattern&) = delete;
  SearchPattern& operator=(const SearchPattern&) = delete;

  bool matches(std::string_view text) const;
  bool matchesPhone(std::string_view number) const;

private:
  bool matchesFolded(std::string_view folded) const;

  std::string m_folded;
  bool m_hasWildcards = false;
  std::string m_digits;
  // Where each text is folded in turn; a pattern serves one thread.
  mutable std::string m_scratch;
};

}  // namespace tolvane
