// A settings file of arbitrary bytes opened under a fixed password: the
// header, the decryption and the values read from the text. The key
// derivation itself is no parser and would cost milliseconds a run, so the
// second and third forms are opened under a fixed derived key.
#include <cstddef>
#include <cstdint>
#include <string>

#include "build_settings.h"
#include "common/cipher.h"
#include "common/ini.h"
#include "settings/settings_header.h"
#include "settings/settings_store.h"

namespace {

const std::string kPassword = "admin";
const std::string kDerivedKey(64, 'A');

void readValues(const tolvane::IniText& ini, const std::string& secret) {
  tolvane::Settings settings;
  tolvane::SecretString databaseKey;
  try {
    tolvane::readSettingsText(ini, secret, settings, databaseKey);
  } catch (const tolvane::SettingsValueError&) {
  }
  if (settings.smtpPort < 1 || settings.smtpPort > 9999) __builtin_trap();
  if (settings.maxThreads < 1 || settings.maxThreads > 8) __builtin_trap();
  if (!(settings.smsCost >= 0 && settings.smsCost <= 1)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  tolvane::SettingsFileParts parts;
  try {
    parts = tolvane::splitSettingsFile(bytes, tolvane::kMaxKeyMemoryKiB);
  } catch (const tolvane::SettingsHeaderError&) {
    return 0;
  }
  if (parts.form == tolvane::SettingsForm::Second &&
      tolvane::formatSettingsHeader(parts.header) != bytes.substr(0, tolvane::kSettingsHeaderBytes)) {
    __builtin_trap();
  }
  if (parts.form == tolvane::SettingsForm::Third) {
    if (parts.sealedHeader.size() != tolvane::kSealedSettingsHeaderBytes || parts.sealedHeader.data() != bytes.data()) {
      __builtin_trap();
    }
    std::string plain;
    const tolvane::Unsealing result = tolvane::unsealSettings(parts, kDerivedKey, plain);
    if (result != tolvane::Unsealing::Opened && !plain.empty()) __builtin_trap();
    readValues(tolvane::IniText::parse(result == tolvane::Unsealing::Opened ? plain : std::string(parts.body)),
               kDerivedKey);
    return 0;
  }
  const std::string& secret = parts.form == tolvane::SettingsForm::First ? kPassword : kDerivedKey;
  const std::string keyText = (std::string(tolvane::build::SettingsFileKey) + secret).substr(0, 255);
  const std::string plain = tolvane::cipher::decryptBytes(keyText, parts.body);
  if (plain.size() != parts.body.size()) __builtin_trap();
  readValues(tolvane::IniText::parse(plain), secret);
  // The text as it would be after decryption with the right key.
  readValues(tolvane::IniText::parse(parts.body), secret);
  return 0;
}
