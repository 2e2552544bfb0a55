#pragma once

#include <cstddef>
#include <string>

namespace tolvane {

// Overwrites memory that held a secret, in a way the compiler cannot drop.
void Wipe(void* data, std::size_t size);
void Wipe(std::string& secret);

// Holds a secret for one scope and wipes it when the scope ends.
class WipeOnExit {
public:
  explicit WipeOnExit(std::string& secret) : secret_(secret) {}
  ~WipeOnExit() { Wipe(secret_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
  std::string& secret_;
};

}  // namespace tolvane
