// Base64 decoding of stored values, and the decryption of a value behind it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/base64.h"
#include "common/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = tolvane::decodeBase64(text);
  if (decoded.size() > 3 * (text.size() / 4)) __builtin_trap();
  if (tolvane::decodeBase64(tolvane::encodeBase64(decoded)) != decoded) __builtin_trap();
  tolvane::cipher::decryptText("fixed key text", text);
  return 0;
}
