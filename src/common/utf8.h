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

// What a lead byte promises: the bytes its sequence takes (0 when it leads
// none: a continuation byte, C0, C1, F5 to FF) and the range its second byte
// must fall in, which is what refuses overlong forms, surrogates and code
// points above U+10FFFF. Every later byte is 80 to BF.
struct Utf8Lead {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

constexpr Utf8Lead utf8Lead(unsigned char lead) {
  if (lead < 0x80) return {1};
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  return {0};
}

// The character at the start of `text`, or none when the bytes there are not
// well-formed UTF-8: a stray continuation byte, a sequence cut short, an
// overlong form (such as C0 80 for U+0000), a surrogate (U+D800 to U+DFFF) or
// a code point above U+10FFFF. The empty text has none.
std::optional<Utf8Char> decodeUtf8(std::string_view text);

// Appends the UTF-8 form of `codePoint`, which must be a Unicode scalar value.
void appendUtf8(char32_t codePoint, std::string& out);

}  // namespace tolvane
