#pragma once

#include <cstddef>
#include <string>

namespace tolvane {

// Overwrites memory that held a secret, in a way the compiler cannot drop.
void wipe(void* data, std::size_t size);
void wipe(std::string& secret);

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
