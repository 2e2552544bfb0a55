#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane {

// What one derivation of the settings key costs: Argon2id passes over its
// memory, and the memory in KiB.
struct KeyCost {
  std::uint32_t passes = 0;
  std::uint32_t memoryKiB = 0;
  bool operator==(const KeyCost&) const = default;
};

// About 0.3 s on the machines the program is built for. Files keep the cost
// they were written with, so raising it later leaves older files readable.
inline constexpr KeyCost kTunedKeyCost{4, 128 * 1024};
// Below this a guess costs next to nothing; a header asking for less is
// damaged, not a file the program wrote. Tests write files at this cost.
inline constexpr KeyCost kMinKeyCost{1, 8 * 1024};
// Above this one derivation would keep the person waiting for minutes.
inline constexpr std::uint32_t kMaxKeyPasses = 32;
// Above this no machine the program runs on can pay the memory.
inline constexpr std::uint32_t kMaxKeyMemoryKiB = 4u * 1024 * 1024;

inline constexpr std::size_t kSettingsSaltBytes = 16;
// Names the second form; the first form has no header at all.
inline constexpr std::string_view kSettingsMagic = "TolvaneSettings2\n";
// Magic, salt, passes and memory (both 32-bit little-endian).
inline constexpr std::size_t kSettingsHeaderBytes = kSettingsMagic.size() + kSettingsSaltBytes + 8;

struct SettingsHeader {
  std::array<unsigned char, kSettingsSaltBytes> salt{};
  KeyCost cost;
  bool operator==(const SettingsHeader&) const = default;
};

// A header that is there but cannot be trusted; the text says what is wrong
// with it, never anything secret.
class SettingsHeaderError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class SettingsForm {
  First,   // the cipher bytes alone, keyed by the password itself
  Second,  // a header, then the cipher bytes keyed by the derived key
};

// A settings file taken apart. `body` points into the bytes it was made from.
struct SettingsFileParts {
  SettingsForm form = SettingsForm::First;
  SettingsHeader header;
  std::string_view body;
};

// Tells the two forms apart and reads the header. A header whose magic is
// damaged, that is cut short, or whose cost is below the floor or above what
// `affordableMemoryKiB` allows throws SettingsHeaderError.
SettingsFileParts splitSettingsFile(std::string_view bytes, std::uint64_t affordableMemoryKiB);

// Half of this machine's physical memory, at most kMaxKeyMemoryKiB.
std::uint64_t affordableKeyMemoryKiB();

std::string formatSettingsHeader(const SettingsHeader& header);

// A header with a new random salt. Throws std::runtime_error when the random
// source fails.
SettingsHeader newSettingsHeader(KeyCost cost);

// Argon2id of `password` under the header's salt and cost, as 64 upper-case
// hex digits. Throws std::runtime_error when the memory cannot be had.
std::string deriveSettingsKey(std::string_view password, const SettingsHeader& header);

}  // namespace tolvane
