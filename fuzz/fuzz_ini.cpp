// The INI text of the settings file: whatever it holds, writing it out again
// and reading that back gives the same text, and a written value reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tolvane::IniText ini = tolvane::IniText::parse(text);
  const std::string once = ini.serialize();
  if (tolvane::IniText::parse(once).serialize() != once) __builtin_trap();

  ini.read("Settings", "ProgramPassword");
  ini.write("Settings", "EmailSMTP", "smtp.example.org");
  if (ini.read("Settings", "EmailSMTP") != "smtp.example.org") __builtin_trap();
  ini.write("Settings", "EmailSMTP", "");
  if (ini.has("Settings", "EmailSMTP")) __builtin_trap();
  ini.wipe();
  return 0;
}
