#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>

namespace tolvane::test {

// For its lifetime, no file of this process can grow past `bytes`: a write
// beyond fails as on a full disk (EFBIG). Tests run as root, so permissions
// cannot make a write fail; this can.
class ScopedFileSizeLimit {
public:
  explicit ScopedFileSizeLimit(std::uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = nullptr;
};

// True when a temporary file of a write to `target` was left beside it.
bool temporaryFileLeftFor(const std::filesystem::path& target);

}  // namespace tolvane::test
