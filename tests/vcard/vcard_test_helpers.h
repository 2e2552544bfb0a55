#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tolvane::test {

inline std::string vcardFixture(const std::string& name) {
  std::ifstream in(std::string(TOLVANE_SOURCE_DIR) + "/tests/vcard/fixtures/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace tolvane::test
