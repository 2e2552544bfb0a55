/*
 * Trims and reads short texts and writes numbers, using the charconv functions so that the locale
 * plays no part.
 */
#include "common/text.h"

#include <charconv>
#include <string>

namespace tolvane {

std::string_view trim(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::optional<bool> parseBoolean(std::string_view text) {
  text = trim(text);
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "true") return true;
  if (lower == "false") return false;
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Tested before the error: a number too large still has all its digits consumed and goes on to
  // the next line, while "12x" stops early and is refused.
  if (end != text.data() + text.size()) return std::nullopt;
  // Here value was left at 0, so falling through to the last line would give false.
  if (error == std::errc::result_out_of_range) return true;
  if (error != std::errc()) return std::nullopt;
  return value != 0;
}

std::string formatDecimal(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace tolvane
