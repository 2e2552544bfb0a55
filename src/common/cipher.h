#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane {

// A plain text too long for the stored form (more than 189 bytes).
class TextTooLongError : public std::length_error {
public:
  using std::length_error::length_error;
};

// The program's own cipher combination. A key text becomes an AES-192 key
// (its SHA-1 digest followed by four zero bytes); the initial vector is the AES
// encryption of a zero block. Texts use CFB-8 and Base64; files use CBC over
// whole blocks and a keystream for a trailing partial block. Every argument is
// cut to its first 255 bytes. No state survives a call.
namespace cipher {

inline constexpr std::size_t kMaxTextBytes = 255;
inline constexpr std::size_t kMaxPlainTextBytes = 189;

// 40 upper-case hex digits of the SHA-1 digest of `text`.
std::string sha1Hex(std::string_view text);

// Base64 of the CFB-8 cipher bytes. Throws TextTooLongError for a plain text
// of more than 189 bytes rather than cutting it.
std::string encryptText(std::string_view keyText, std::string_view plainText);
std::string decryptText(std::string_view keyText, std::string_view encryptedText);

// The file scheme applied to bytes in memory; the result is as long as the input.
std::string encryptBytes(std::string_view keyText, std::string_view plain);
std::string decryptBytes(std::string_view keyText, std::string_view cipher);

// The file scheme from file to file, in 8192-byte chunks. A failure throws
// std::system_error with the system's own text after "File IO error: " and
// the step and file that failed; a partly written destination may remain.
void encryptFile(std::string_view keyText, const std::string& sourcePath, const std::string& destinationPath);
void decryptFile(std::string_view keyText, const std::string& sourcePath, const std::string& destinationPath);

}  // namespace cipher
}  // namespace tolvane
