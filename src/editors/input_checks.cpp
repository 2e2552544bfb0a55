/*
 * Character checks for the editing windows: two only answer yes or no, while checkCategoryName
 * tells the user and returns a repaired copy.
 */
#include "editors/input_checks.h"

#include <algorithm>

#include "common/user_interface.h"

namespace tolvane::TAuxuliary {

bool checkPhoneNumber(std::string_view text) {
  // all_of() is true for an empty range, so an empty field passes; "+12 34" fails at the space.
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '+'; });
}

bool checkZipCode(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string checkCategoryName(std::string_view text) {
  std::string cleaned(text);
  if (cleaned.find('#') == std::string::npos) return cleaned;
  showMessage("The character '#' is not allowed");
  cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '#'), cleaned.end());
  return cleaned;
}

}  // namespace tolvane::TAuxuliary
