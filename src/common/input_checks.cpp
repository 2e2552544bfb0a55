#include "common/input_checks.h"

#include <algorithm>

namespace tolvane {

bool isPhoneNumber(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '+'; });
}

bool isZipCode(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string cleanCategoryName(std::string_view text) {
  std::string cleaned(text);
  cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '#'), cleaned.end());
  return cleaned;
}

}  // namespace tolvane
