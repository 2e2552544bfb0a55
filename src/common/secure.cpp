#include "common/secure.h"

#include <openssl/crypto.h>

namespace tolvane {

void wipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void wipe(std::string& secret) {
  // Wipe the whole capacity: a shorter value may have left older bytes behind.
  secret.resize(secret.capacity());
  wipe(secret.data(), secret.size());
  secret.clear();
}

}  // namespace tolvane
