/*
 * Turns bytes into Base64 text and back, three bytes for four characters. Both directions gather a
 * group in the low 24 bits of an integer, its first part highest, and cut it up again by shifts.
 */
#include "common/base64.h"

#include <array>
#include <cstdint>

namespace tolvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::uint32_t sextet(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;  // as "A"
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Without the step through unsigned char, a byte such as 0xFF would be sign-extended where char
  // is signed and overwrite its neighbours' bits.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 0x3F]);
  }
  const std::size_t left = bytes.size() - at;
  if (left > 0) {
    // Missing bytes count as zero bits: "M" (0x4D) alone gives sextets 19 and 16, so "TQ==".
    const std::uint32_t group = byte(at) << 16 | (left == 2 ? byte(at + 1) << 8 : 0);
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

std::string decodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at + 4 <= text.size(); at += 4) {
    const std::string_view group = text.substr(at, 4);
    std::size_t produced = 3;
    // Tested before the fourth character, since "TQ==" has "=" in both places and holds one byte.
    if (group[2] == '=') {
      produced = 1;
    } else if (group[3] == '=') {
      produced = 2;
    }
    const std::uint32_t value =
        sextet(group[0]) << 18 | sextet(group[1]) << 12 | sextet(group[2]) << 6 | sextet(group[3]);
    const std::array<char, 3> decoded = {static_cast<char>(value >> 16), static_cast<char>((value >> 8) & 0xFF),
                                         static_cast<char>(value & 0xFF)};
    out.append(decoded.data(), produced);
  }
  return out;
}

}  // namespace tolvane
