/*
 * Matches a search text against contacts' texts after folding both. The constructor folds the
 * search text once and collects its digits; each call then folds the text at hand into the shared
 * scratch buffer and looks for the pattern there, by plain find or, with wildcards, by likeMatch.
 * Phone numbers get the ordinary match first and the digits-only one after it. Since the const
 * methods write to the scratch buffer, one pattern must not be used from two threads at once.
 */
#include "store/contact_search.h"

#include <algorithm>

#include "common/case_fold.h"
#include "common/secure.h"

namespace tolvane {
namespace {

constexpr std::string_view kSlashedO = "\xC3\xB8";
constexpr std::string_view kSlashedCapitalO = "\xC3\x98";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length in bytes of the character whose first byte is at `at`, judged by that byte alone and cut
// to what is left, so a truncated character cannot carry a cursor past the end.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return std::min(length, text.size() - at);
}

// SQL LIKE '%pattern%' over folded texts: the usual two-cursor match, which
// goes back to the last "%" on a mismatch; a "_" takes one whole character.
bool likeMatch(std::string_view text, std::string_view pattern) {
  // Both retry cursors start at 0, which acts as a leading "%", and running out of pattern is a
  // match, which acts as a trailing one. "a_c" in "xabc" fails at "x", restarts at "a", lets "_"
  // take "b" and ends on "c".
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t retryPattern = 0;
  std::size_t retryText = 0;
  while (true) {
    if (p == pattern.size()) return true;
    if (pattern[p] == '%') {
      retryPattern = ++p;
      retryText = t;
      continue;
    }
    if (t < text.size() && (pattern[p] == '_' || pattern[p] == text[t])) {
      t += pattern[p] == '_' ? utf8Length(text, t) : 1;
      ++p;
      continue;
    }
    if (retryText >= text.size()) return false;
    retryText += utf8Length(text, retryText);
    t = retryText;
    p = retryPattern;
  }
}

}  // namespace

bool isPhoneField(ContactField field) {
  return field == ContactField::Telephone || field == ContactField::MobileTelephone;
}

SearchPattern::SearchPattern(std::string_view text) : m_folded(foldCase(text)) {
  m_hasWildcards = m_folded.find_first_of("%_") != std::string::npos;
  for (char c : text) {
    if (isDigit(c)) m_digits.push_back(c);
  }
}

SearchPattern::~SearchPattern() {
  wipe(m_scratch);
  wipe(m_folded);
}

bool SearchPattern::matchesFolded(std::string_view folded) const {
  if (m_hasWildcards) return likeMatch(folded, m_folded);
  return folded.find(m_folded) != std::string_view::npos;
}

bool SearchPattern::matches(std::string_view text) const {
  m_scratch.clear();
  appendFoldedCase(text, m_scratch);
  if (matchesFolded(m_scratch)) return true;
  // "ø" is typed "o" ("oyvind") or "oe" ("aeroe" for "Ærø"); the fold gives
  // the first, this the second.
  if (text.find(kSlashedO) == std::string_view::npos && text.find(kSlashedCapitalO) == std::string_view::npos)
    return false;
  m_scratch.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    // Second attempt: "ø" is written as "oe" and the stretches between are folded as usual.
    const std::string_view rest = text.substr(i);
    if (rest.starts_with(kSlashedO) || rest.starts_with(kSlashedCapitalO)) {
      m_scratch += "oe";
      i += kSlashedO.size();
      continue;
    }
    // Searching from 1 skips a first byte that is itself \xC3, as in "Æ", so every round moves on.
    // "Ærø" gives the three bytes of "Ær" and then "ø".
    const std::size_t next = std::min(rest.find('\xC3', 1), rest.size());
    appendFoldedCase(rest.substr(0, next), m_scratch);
    i += next;
  }
  return matchesFolded(m_scratch);
}

bool SearchPattern::matchesPhone(std::string_view number) const {
  if (matches(number)) return true;
  // An empty digit string would be found in every number.
  if (m_digits.empty()) return false;
  m_scratch.clear();
  for (char c : number) {
    if (isDigit(c)) m_scratch.push_back(c);
  }
  return m_scratch.find(m_digits) != std::string::npos;
}

}  // namespace tolvane
