/*
 * Converts between UTF-8 bytes and code points, one character at a time. Decoding checks the bytes
 * against what utf8Lead promises; encoding picks the length from the size of the code point and
 * checks nothing.
 */
#include "common/utf8.h"

namespace tolvane {

std::optional<Utf8Char> decodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const Utf8Lead lead = utf8Lead(byte(0));
  if (lead.length == 0 || text.size() < lead.length) return std::nullopt;
  if (lead.length == 1) return Utf8Char{byte(0), 1};
  if (byte(1) < lead.low || byte(1) > lead.high) return std::nullopt;
  // The mask keeps the lead byte's payload, 4 bits for a length of 3. E2 82 AC starts with 2,
  // becomes 0x82 and ends as 0x20AC.
  char32_t value = byte(0) & (0x7Fu >> lead.length);
  for (std::size_t i = 1; i < lead.length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  return Utf8Char{value, lead.length};
}

// Splits the code point into groups of 6 bits, highest first: 0xE9 becomes C3 A9.
void appendUtf8(char32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace tolvane
