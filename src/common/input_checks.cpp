/*
 * Decides which characters a phone or postcode field takes, and strips texts of characters they
 * may not keep. Both checks rest on one count of refused characters, taken over the decoded UTF-8
 * text, and pass when it is 0. dialableNumber and cleanCategoryName work on bytes instead, which
 * is enough because the characters they look for are ASCII.
 */
#include "common/input_checks.h"

#include <QChar>
#include <algorithm>

#include "common/utf8.h"

namespace tolvane {
namespace {

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

bool isPhoneFormatting(char32_t c) {
  return c == ' ' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')' || c == '[' || c == ']';
}

// The '+' counts only as the very first character: "+33" has nothing refused, "0+33" has one.
bool isPhoneCharacter(char32_t c, bool first) { return isDigit(c) || isPhoneFormatting(c) || (first && c == '+'); }

bool isPostcodeCharacter(char32_t c) { return isDigit(c) || c == ' ' || c == '-' || QChar::isLetter(c); }

// Calls `visit(character, first)` for each character of `text`; a byte that is
// not well-formed UTF-8 comes as U+FFFD, which no check takes.
template <typename Visit>
void forEachCharacter(std::string_view text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<Utf8Char> character = decodeUtf8(text.substr(i));
    visit(character ? character->codePoint : char32_t{0xFFFD}, i == 0);
    // A malformed byte is stepped over alone, so three of them count as three refused characters.
    i += character ? character->length : 1;
  }
}

}  // namespace

std::size_t refusedCharacterCount(FieldCheck check, std::string_view text) {
  std::size_t refused = 0;
  forEachCharacter(text, [&](char32_t c, bool first) {
    const bool taken = check == FieldCheck::Phone ? isPhoneCharacter(c, first) : isPostcodeCharacter(c);
    if (!taken) ++refused;
  });
  return refused;
}

bool isPhoneNumber(std::string_view text) { return refusedCharacterCount(FieldCheck::Phone, text) == 0; }

bool isZipCode(std::string_view text) { return refusedCharacterCount(FieldCheck::Postcode, text) == 0; }

std::string dialableNumber(std::string_view text) {
  std::string number;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The number is empty until a digit or '+' is kept: "(+33) 6" gives "+336", and a later '+' is
    // dropped.
    if (isDigit(static_cast<unsigned char>(c)) || (c == '+' && number.empty())) number.push_back(c);
  }
  return number;
}

std::string cleanCategoryName(std::string_view text) {
  std::string cleaned(text);
  cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '#'), cleaned.end());
  return cleaned;
}

}  // namespace tolvane
