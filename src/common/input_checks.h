#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>

namespace tolvane {

// Digits and "+" only, in any number and position; the empty text passes.
bool isPhoneNumber(std::string_view text);

// Digits only; the empty text passes.
bool isZipCode(std::string_view text);

// "#" separates category names in CSV files, so it cannot be part of one:
// the text without any "#". A window that took one out says so with
// kCategorySeparatorMessage.
std::string cleanCategoryName(std::string_view text);

}  // namespace tolvane

namespace tolvane {

// The messages of the guarded fields, shown when a change is refused.
inline constexpr const char* kTelephoneFieldMessage = QT_TRANSLATE_NOOP(
    "tolvane::Messages", "Please use only these characters '0,1,2,3,4,5,6,7,8,9,0,+' in the telephone field");
inline constexpr const char* kCellphoneFieldMessage = QT_TRANSLATE_NOOP(
    "tolvane::Messages", "Please use only these characters '0,1,2,3,4,5,6,7,8,9,0,+' in the cellphone field");
inline constexpr const char* kZipFieldMessage =
    QT_TRANSLATE_NOOP("tolvane::Messages", "Please use only these characters '0,1,2,3,4,5,6,7,8,9,0' in the ZIP field");
inline constexpr const char* kCategorySeparatorMessage =
    QT_TRANSLATE_NOOP("tolvane::Messages", "The character '#' is not allowed");

}  // namespace tolvane
