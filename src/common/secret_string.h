#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace tolvane {

// A secret text held for long (a password, a key) in memory of its own that
// is locked in RAM, left out of core dumps and fenced by guard pages. The
// bytes are wiped when the value is replaced, cleared or destroyed. Even the
// shortest secret is kept there, never inside the object itself; an empty one
// holds no memory at all.
//
// It reads as a std::string_view; a copy into a std::string is for a moment
// only, wiped by its holder (WipeOnExit).
class SecretString {
public:
  SecretString() noexcept = default;
  SecretString(std::string_view text);  // NOLINT(google-explicit-constructor): secrets are assigned from texts
  SecretString(const std::string& text) : SecretString(std::string_view(text)) {}
  SecretString(const char* text) : SecretString(std::string_view(text)) {}
  SecretString(const SecretString& other) : SecretString(other.view()) {}
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(const SecretString& other);
  SecretString& operator=(SecretString&& other) noexcept;
  SecretString& operator=(std::string_view text);
  SecretString& operator=(const std::string& text) { return *this = std::string_view(text); }
  SecretString& operator=(const char* text) { return *this = std::string_view(text); }
  ~SecretString();

  std::string_view view() const noexcept { return {data(), m_size}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  // Always terminated by a zero byte, for the C libraries that want one.
  const char* data() const noexcept { return m_data != nullptr ? m_data : ""; }
  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  // Wipes the secret and gives its memory back.
  void clear() noexcept;

  friend bool operator==(const SecretString& a, const SecretString& b) noexcept { return a.view() == b.view(); }
  template <class Text>
  requires(std::is_convertible_v<const Text&, std::string_view> && !std::is_same_v<Text, SecretString>) friend bool
  operator==(const SecretString& a, const Text& b) noexcept {
    return a.view() == std::string_view(b);
  }

private:
  char* m_data = nullptr;
  std::size_t m_size = 0;
};

void wipe(SecretString& secret) noexcept;

}  // namespace tolvane
