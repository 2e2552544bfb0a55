#pragma once

#include <QtGlobal>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// What a field takes as it is typed.
enum class FieldCheck {
  // Digits, one "+" at the start, and the characters people write numbers
  // with: spaces, hyphens, dots, slashes and brackets ("+33 6 12 34 56 78",
  // "(020) 7946-0958").
  Phone,
  // Letters, digits, spaces and hyphens ("SW1A 1AA", "75008", "D02 X285").
  Postcode,
};

// How many characters of `text` the check refuses; a byte that is not
// well-formed UTF-8 counts as one refused character.
std::size_t refusedCharacterCount(FieldCheck check, std::string_view text);

// The empty text passes both.
bool isPhoneNumber(std::string_view text);
bool isZipCode(std::string_view text);

// The number as it is dialled: the digits, with a "+" kept when it comes
// before them; the formatting characters go.
std::string dialableNumber(std::string_view text);

// "#" separates category names in CSV files, so it cannot be part of one:
// the text without any "#". A window that took one out says so with
// kCategorySeparatorMessage.
std::string cleanCategoryName(std::string_view text);

}  // namespace tolvane

namespace tolvane {

// The messages of the guarded fields, shown when a change is refused.
inline constexpr const char* kTelephoneFieldMessage = QT_TRANSLATE_NOOP(
    "tolvane::Messages",
    "Please use only digits, a leading '+', spaces, hyphens, dots, slashes and brackets in the telephone field");
inline constexpr const char* kCellphoneFieldMessage = QT_TRANSLATE_NOOP(
    "tolvane::Messages",
    "Please use only digits, a leading '+', spaces, hyphens, dots, slashes and brackets in the cellphone field");
inline constexpr const char* kZipFieldMessage = QT_TRANSLATE_NOOP(
    "tolvane::Messages", "Please use only letters, digits, spaces and hyphens in the ZIP/Postal Code field");
inline constexpr const char* kCategorySeparatorMessage =
    QT_TRANSLATE_NOOP("tolvane::Messages", "The character '#' is not allowed");

}  // namespace tolvane
