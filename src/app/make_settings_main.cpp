// Writes the settings file a fresh install starts from: it holds only the
// marker of the default program password.
#include <cstdio>
#include <exception>
#include <string>

#include "build_settings.h"
#include "settings/settings_store.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <settings.bin to write>\n", argv[0]);
    return 2;
  }
  try {
    tolvane::SettingsFile::writeInitial(argv[1], std::string(tolvane::build::DefaultProgramPassword));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
