#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tolvane::test {

inline std::string vcardFixtureAt(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string vcardFixture(const std::string& name) {
  return vcardFixtureAt(std::string(TOLVANE_SOURCE_DIR) + "/tests/vcard/fixtures/" + name);
}

// The file as another program reads it: python3-vobject, an independent
// reader, prints each card's fields, one per line, then its UID and REV.
inline std::string readWithVobject(const std::string& file) {
  const std::string script = std::string(TOLVANE_SOURCE_DIR) + "/tests/vcard/read_with_vobject.py";
  const std::string command = "/usr/bin/python3 " + script + " " + file;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = ::pclose(pipe);
  if (status != 0) out += "<exit " + std::to_string(status) + ">";
  return out;
}

}  // namespace tolvane::test
