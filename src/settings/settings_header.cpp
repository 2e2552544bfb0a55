#include "settings/settings_header.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>

#include "common/secure.h"

namespace tolvane {

namespace {

// A header with this many bytes of the magic in place is one that was
// damaged; first-form files are cipher bytes, which match this well only by
// a chance of about 2^-100.
constexpr std::size_t kMagicBytesOfADamagedHeader = 12;

void ensureSodium() {
  if (sodium_init() < 0) throw std::runtime_error("The cryptographic library cannot be started");
}

std::uint32_t readLittleEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

void appendLittleEndian(std::string& out, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::size_t magicBytesInPlace(std::string_view bytes) {
  std::size_t same = 0;
  for (std::size_t i = 0; i < std::min(bytes.size(), kSettingsMagic.size()); ++i) same += bytes[i] == kSettingsMagic[i];
  return same;
}

void checkCost(const KeyCost& cost, std::uint64_t affordableMemoryKiB) {
  if (cost.passes < kMinKeyCost.passes || cost.memoryKiB < kMinKeyCost.memoryKiB) {
    throw SettingsHeaderError("its key cost is below the lowest the program accepts");
  }
  if (cost.passes > kMaxKeyPasses || cost.memoryKiB > affordableMemoryKiB) {
    throw SettingsHeaderError("its key cost is more than this computer can pay");
  }
}

}  // namespace

SettingsFileParts splitSettingsFile(std::string_view bytes, std::uint64_t affordableMemoryKiB) {
  const bool exact = bytes.substr(0, kSettingsMagic.size()) == kSettingsMagic;
  if (!exact) {
    if (bytes.size() < kSettingsMagic.size() && bytes.size() >= 4 && kSettingsMagic.starts_with(bytes)) {
      throw SettingsHeaderError("it is cut short inside its header");
    }
    if (magicBytesInPlace(bytes) >= kMagicBytesOfADamagedHeader) {
      throw SettingsHeaderError("its header does not name a form this program knows");
    }
    return {SettingsForm::First, {}, bytes};
  }
  if (bytes.size() < kSettingsHeaderBytes) throw SettingsHeaderError("it is cut short inside its header");
  SettingsFileParts parts;
  parts.form = SettingsForm::Second;
  std::string_view rest = bytes.substr(kSettingsMagic.size());
  std::copy_n(rest.begin(), kSettingsSaltBytes, parts.header.salt.begin());
  rest.remove_prefix(kSettingsSaltBytes);
  parts.header.cost.passes = readLittleEndian(rest.substr(0, 4));
  parts.header.cost.memoryKiB = readLittleEndian(rest.substr(4, 4));
  checkCost(parts.header.cost, affordableMemoryKiB);
  parts.body = bytes.substr(kSettingsHeaderBytes);
  return parts;
}

std::uint64_t affordableKeyMemoryKiB() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kTunedKeyCost.memoryKiB;
  const std::uint64_t half = std::uint64_t(pages) * std::uint64_t(pageSize) / 2 / 1024;
  return std::min<std::uint64_t>(half, kMaxKeyMemoryKiB);
}

std::string formatSettingsHeader(const SettingsHeader& header) {
  std::string out(kSettingsMagic);
  out.append(reinterpret_cast<const char*>(header.salt.data()), header.salt.size());
  appendLittleEndian(out, header.cost.passes);
  appendLittleEndian(out, header.cost.memoryKiB);
  return out;
}

SettingsHeader newSettingsHeader(KeyCost cost) {
  ensureSodium();
  SettingsHeader header;
  randombytes_buf(header.salt.data(), header.salt.size());
  header.cost = cost;
  return header;
}

std::string deriveSettingsKey(std::string_view password, const SettingsHeader& header) {
  ensureSodium();
  unsigned char key[32];
  if (crypto_pwhash(key, sizeof key, password.data(), password.size(), header.salt.data(), header.cost.passes,
                    std::size_t(header.cost.memoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("The settings key cannot be derived: not enough memory");
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * sizeof key);
  for (unsigned char byte : key) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  wipe(key, sizeof key);
  return hex;
}

}  // namespace tolvane
