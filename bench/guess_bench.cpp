// How many password guesses a second one core pays for against a settings
// file of the first form (the password itself in every key text) and of the
// third (Argon2id at the tuned cost, sealed by an authenticated cipher), in the
// same run; and what the third form adds to an unlock.
// Prints one line per measure; the last ends in the ratio of the two rates.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "build_settings.h"
#include "common/atomic_file.h"
#include "common/cipher.h"
#include "common/ini.h"
#include "settings/settings_store.h"

namespace {

using Clock = std::chrono::steady_clock;
using tolvane::SettingsFile;

std::string keyText(std::string_view prefix, const std::string& password) {
  return (std::string(prefix) + password).substr(0, tolvane::cipher::kMaxTextBytes);
}

// A file as every build wrote it before the second form.
void writeFirstForm(const std::string& path, const std::string& password) {
  tolvane::IniText ini = tolvane::IniText::parse({});
  ini.write("Settings", "ProgramPassword", tolvane::passwordMarker(password));
  ini.write("Settings", "DBPassword",
            tolvane::cipher::encryptText(keyText(tolvane::build::DbPasswordFieldKey, password), "database-key"));
  tolvane::writeFileAtomically(
      path, tolvane::cipher::encryptBytes(keyText(tolvane::build::SettingsFileKey, password), ini.serialize()));
}

// Wrong guesses, each a new six-digit text, for at least `seconds`; guesses a second.
double guessRate(const std::string& path, double seconds) {
  const SettingsFile file(path);
  int guesses = 0;
  const auto start = Clock::now();
  std::chrono::duration<double> spent{};
  char guess[16];
  do {
    std::snprintf(guess, sizeof guess, "%06d", guesses % 1000000);
    if (file.checkPassword(guess)) {
      std::fprintf(stderr, "a guess fitted\n");
      std::exit(1);
    }
    ++guesses;
    spent = Clock::now() - start;
  } while (spent.count() < seconds || guesses < 5);
  return guesses / spent.count();
}

// An unlock as the program does it: the check, then the load.
double unlockSeconds(const std::string& path, const std::string& password) {
  const SettingsFile file(path);
  tolvane::Settings settings;
  tolvane::SecretString databaseKey;
  const auto start = Clock::now();
  if (!file.checkPassword(password)) {
    std::fprintf(stderr, "the password does not fit %s\n", path.c_str());
    std::exit(1);
  }
  file.load(password, settings, databaseKey);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-guess-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  const std::string password(tolvane::build::DefaultProgramPassword);
  const std::string first = (folder / "first.bin").string();
  const std::string third = (folder / "third.bin").string();
  writeFirstForm(first, password);
  SettingsFile::writeInitial(third, password);

  const double firstRate = guessRate(first, 2.0);
  const double thirdRate = guessRate(third, 5.0);
  // The first-form check does not rewrite the file, so it can be timed as
  // today's unlock: one check and one load, each a decryption.
  const auto start = Clock::now();
  for (int i = 0; i < 1000; ++i) (void)SettingsFile(first).checkPassword(password);
  const double firstUnlock = 2 * std::chrono::duration<double>(Clock::now() - start).count() / 1000;
  const double thirdUnlock = unlockSeconds(third, password);
  const double wrongUnlock = [&] {
    const auto begin = Clock::now();
    (void)SettingsFile(third).checkPassword("wrong");
    return std::chrono::duration<double>(Clock::now() - begin).count();
  }();

  std::printf("unlock, first form (check + load):  %8.3f ms\n", firstUnlock * 1000);
  std::printf("unlock, third form (check + load):  %8.1f ms (+%.1f ms)\n", thirdUnlock * 1000,
              (thirdUnlock - firstUnlock) * 1000);
  std::printf("wrong password, third form:         %8.1f ms\n", wrongUnlock * 1000);
  std::printf("guesses per second and core, first form:  %12.1f\n", firstRate);
  std::printf("guesses per second and core, third form:  %12.2f = %.7fx\n", thirdRate, thirdRate / firstRate);

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
