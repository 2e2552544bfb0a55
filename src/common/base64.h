#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/") and "="
// padding, on one line.
std::string encodeBase64(std::string_view bytes);

// Decodes by groups of four characters, as the stored settings texts need:
// each group gives three bytes, two when its fourth character is "=", one when
// its third is; a trailing group of fewer than four characters is dropped. A
// character outside the alphabet reads as "A", so every text decodes to
// something and nothing fails.
std::string decodeBase64(std::string_view text);

}  // namespace tolvane
