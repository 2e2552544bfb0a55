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
// The program writes files at the tuned cost only (tests at the floor); a
// header asking for more than twice its passes, its memory or its work is
// damaged or hostile, not a file the program wrote: the header's checksum
// holds no key, so anyone can raise the cost written in it. The bound keeps
// every derivation the program accepts within about twice the tuned time.
inline constexpr std::uint32_t kMaxKeyPasses = 2 * kTunedKeyCost.passes;
inline constexpr std::uint32_t kMaxKeyMemoryKiB = 2 * kTunedKeyCost.memoryKiB;
inline constexpr std::uint64_t kMaxKeyWorkKiB = 2 * std::uint64_t(kTunedKeyCost.passes) * kTunedKeyCost.memoryKiB;

inline constexpr std::size_t kSettingsSaltBytes = 16;
// Names the second form; the first form has no header at all.
inline constexpr std::string_view kSettingsMagic = "TolvaneSettings2\n";
// Magic, salt, passes and memory (both 32-bit little-endian).
inline constexpr std::size_t kSettingsHeaderBytes = kSettingsMagic.size() + kSettingsSaltBytes + 8;

// Names the third form, whose body is sealed by an authenticated cipher.
inline constexpr std::string_view kSealedSettingsMagic = "TolvaneSettings3\n";
inline constexpr std::size_t kSettingsNonceBytes = 24;
inline constexpr std::size_t kSettingsKeyCheckBytes = 16;
inline constexpr std::size_t kSettingsHeaderSumBytes = 16;
// The second form's fields, then the nonce, the key check (which tells a
// wrong password from a damaged body) and a checksum of all that precedes it
// (which tells a damaged header from a wrong password).
inline constexpr std::size_t kSealedSettingsHeaderBytes =
    kSettingsHeaderBytes + kSettingsNonceBytes + kSettingsKeyCheckBytes + kSettingsHeaderSumBytes;

// The shortest first-form file that any password opens: its text holds at
// least the marker's line ("ProgramPassword=" and 40 hex digits).
inline constexpr std::size_t kShortestFirstFormBytes = 16 + 40;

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
  Third,   // a longer header, then the text sealed under the derived key with the header as associated data
};

// A settings file taken apart. `sealedHeader` (the third form only) and
// `body` point into the bytes it was made from.
struct SettingsFileParts {
  SettingsForm form = SettingsForm::First;
  SettingsHeader header;
  std::string_view sealedHeader;
  std::string_view body;
};

// Tells the three forms apart and reads the header. An empty file, a header
// whose magic or checksum is damaged, that is cut short, or whose cost is
// below the floor or above what `affordableMemoryKiB` allows throws
// SettingsHeaderError; so does a file without a header that is too short for
// the first form, or that stands where a file with a header was written
// before (`writtenWithHeader`), since no build goes back to the first form.
SettingsFileParts splitSettingsFile(std::string_view bytes, std::uint64_t affordableMemoryKiB,
                                    bool writtenWithHeader = false);

// Half of this machine's physical memory, at most kMaxKeyMemoryKiB.
std::uint64_t affordableKeyMemoryKiB();

std::string formatSettingsHeader(const SettingsHeader& header);

// A header with a new random salt. Throws std::runtime_error when the random
// source fails.
SettingsHeader newSettingsHeader(KeyCost cost);

// Argon2id of `password` under the header's salt and cost, as 64 upper-case
// hex digits. Throws std::runtime_error when the memory cannot be had.
std::string deriveSettingsKey(std::string_view password, const SettingsHeader& header);

// A whole third-form file: the header with a fresh random nonce, then `plain`
// sealed by XChaCha20-Poly1305 under `derivedKey` (as deriveSettingsKey gives
// it), with the header as associated data. Throws std::runtime_error when the
// random source fails.
std::string sealSettings(const SettingsHeader& header, std::string_view derivedKey, std::string_view plain);

enum class Unsealing {
  Opened,
  WrongKey,  // the key check does not fit: the key of another password
  Damaged,   // the key fits, but the header or body fails authentication
};

// Opens the body of a third-form file into `plain`, which is left empty
// unless the whole file authenticates.
[[nodiscard]] Unsealing unsealSettings(const SettingsFileParts& parts, std::string_view derivedKey, std::string& plain);

}  // namespace tolvane
