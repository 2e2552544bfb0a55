#pragma once

#include <string_view>

namespace tolvane::test {

// How often `secret` occurs in the writable memory of this process (heap,
// anonymous mappings, the secret buffers' own pages, libraries' data), the
// stack left out: tests keep the texts they look for there. What is read is
// wiped again after each look.
int occurrencesInMemory(std::string_view secret);

}  // namespace tolvane::test
