#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// Spaces, tabs and line ends.
inline constexpr std::string_view kBlanks = " \t\r\n";

// `text` without the characters of `blanks` at either end.
std::string_view trim(std::string_view text, std::string_view blanks = kBlanks);

// A yes-or-no value written as text: "true" or "false" in any letter case, or
// a decimal integer, which is true unless zero (one too large for 64 bits is
// true as well); blanks around it are ignored. None for anything else,
// the empty text included.
std::optional<bool> parseBoolean(std::string_view text);

// A number in at most 15 significant digits without trailing zeros, with "."
// as separator whatever the locale: 0.056, 0.168, 1e-05.
std::string formatDecimal(double value);

}  // namespace tolvane
