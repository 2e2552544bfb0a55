#include "common/secret_string.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace tolvane {

namespace {

// Guarded memory for `size` bytes and a terminating zero. sodium_malloc locks
// it in RAM and keeps it out of core dumps; it wipes it again in sodium_free.
char* allocateSecret(std::size_t size) {
  if (sodium_init() < 0) throw std::runtime_error("The cryptographic library cannot be started");
  void* memory = sodium_malloc(size + 1);
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<char*>(memory);
}

}  // namespace

SecretString::SecretString(std::string_view text) {
  if (text.empty()) return;
  m_data = allocateSecret(text.size());
  std::memcpy(m_data, text.data(), text.size());
  m_data[text.size()] = '\0';
  m_size = text.size();
}

SecretString::SecretString(SecretString&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) *this = other.view();
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    clear();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

SecretString& SecretString::operator=(std::string_view text) {
  // Built first: `text` may point into this very secret.
  SecretString copy(text);
  return *this = std::move(copy);
}

SecretString::~SecretString() { clear(); }

void SecretString::clear() noexcept {
  if (m_data == nullptr) return;
  sodium_memzero(m_data, m_size + 1);
  sodium_free(m_data);
  m_data = nullptr;
  m_size = 0;
}

void wipe(SecretString& secret) noexcept { secret.clear(); }

}  // namespace tolvane
