#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// One character read from UTF-8 bytes.
struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t length = 0;  // bytes it takes, 1 to 4
};

// The character at the start of `text`, or none when the bytes there are not
// well-formed UTF-8: a stray continuation byte, a sequence cut short, an
// overlong form (such as C0 80 for U+0000), a surrogate (U+D800 to U+DFFF) or
// a code point above U+10FFFF. The empty text has none.
std::optional<Utf8Char> decodeUtf8(std::string_view text);

// Appends the UTF-8 form of `codePoint`, which must be a Unicode scalar value.
void appendUtf8(char32_t codePoint, std::string& out);

}  // namespace tolvane
