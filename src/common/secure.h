#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tolvane {

// Overwrites memory that held a secret, in a way the compiler cannot drop.
void wipe(void* data, std::size_t size);
void wipe(std::string& secret);

// An allocator that wipes what it gives back, for containers of private
// texts: a buffer left behind when the container grows or goes keeps nothing.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* data, std::size_t count) noexcept {
    wipe(data, count * sizeof(T));
    std::allocator<T>().deallocate(data, count);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Holds a secret for one scope and wipes it when the scope ends.
class WipeOnExit {
public:
  explicit WipeOnExit(std::string& secret) : m_secret(secret) {}
  ~WipeOnExit() { wipe(m_secret); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
  std::string& m_secret;
};

}  // namespace tolvane
