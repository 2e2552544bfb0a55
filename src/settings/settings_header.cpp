/*
 * Takes the bytes of a settings file apart, turns a password into a key with Argon2id, and seals
 * or opens the settings with XChaCha20-Poly1305. Reading goes from splitSettingsFile, which checks
 * the header before its values are used, to deriveSettingsKey with the salt and cost found there,
 * and for the sealed form to unsealSettings. Writing goes from a header such as newSettingsHeader
 * makes, through deriveSettingsKey, to sealSettings. The field offsets are shared by both
 * directions, so a change of layout must be made in both.
 */
#include "settings/settings_header.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "common/secure.h"

namespace tolvane {

namespace {

// A header with this many bytes of the magic in place is one that was
// damaged; first-form files are cipher bytes, which match this well only by
// a chance of about 2^-100.
constexpr std::size_t kMagicBytesOfADamagedHeader = 12;

// sodium_init returns 1 when the library is already running, so repeated calls are harmless and
// only a negative result is a failure.
void ensureSodium() {
  if (sodium_init() < 0) throw std::runtime_error("The cryptographic library cannot be started");
}

// Needs at least four bytes. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended into the higher ones; 00 00 01 00 reads as 65536.
std::uint32_t readLittleEndian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

void appendLittleEndian(std::string& out, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Compares position by position over the shorter length, so a flipped byte costs one match, while
// a magic that has shifted is hardly recognised.
std::size_t magicBytesInPlace(std::string_view bytes, std::string_view magic) {
  std::size_t same = 0;
  for (std::size_t i = 0; i < std::min(bytes.size(), magic.size()); ++i) same += bytes[i] == magic[i];
  return same;
}

bool isCutInsideAMagic(std::string_view bytes) {
  return bytes.size() >= 4 && bytes.size() < kSettingsMagic.size() &&
         (kSettingsMagic.starts_with(bytes) || kSealedSettingsMagic.starts_with(bytes));
}

// Where the fields of a header lie.
constexpr std::size_t kSaltAt = kSettingsMagic.size();
constexpr std::size_t kCostAt = kSaltAt + kSettingsSaltBytes;
// The sealed header repeats the plain layout up to here, then adds nonce, key check and sum; this
// holds only while both magics have the same length.
constexpr std::size_t kNonceAt = kSettingsHeaderBytes;
constexpr std::size_t kKeyCheckAt = kNonceAt + kSettingsNonceBytes;
constexpr std::size_t kHeaderSumAt = kKeyCheckAt + kSettingsKeyCheckBytes;

// Names the purpose of the keys made from the derived one.
constexpr char kSubkeyContext[crypto_kdf_CONTEXTBYTES + 1] = "Settings";
// Different ids give unrelated keys from one master. Changing an id or the context would make
// existing sealed files unreadable.
constexpr std::uint64_t kSealingKeyId = 1;
constexpr std::uint64_t kKeyCheckId = 2;

// Keys made from the derived key, wiped when they go out of scope.
class SealingKeys {
public:
  explicit SealingKeys(std::string_view derivedKey) {
    unsigned char master[crypto_kdf_KEYBYTES];
    std::size_t length = 0;
    // With no end pointer given, sodium_hex2bin fails on any character that is not a hex digit;
    // the length test catches a key that is too short. The destructor does not run when a
    // constructor throws, so the master is wiped here.
    if (sodium_hex2bin(master, sizeof master, derivedKey.data(), derivedKey.size(), nullptr, &length, nullptr) != 0 ||
        length != sizeof master) {
      wipe(master, sizeof master);
      throw std::runtime_error("The settings key is not a derived key");
    }
    crypto_kdf_derive_from_key(sealing, sizeof sealing, kSealingKeyId, kSubkeyContext, master);
    crypto_kdf_derive_from_key(check, sizeof check, kKeyCheckId, kSubkeyContext, master);
    wipe(master, sizeof master);
  }
  ~SealingKeys() {
    wipe(sealing, sizeof sealing);
    wipe(check, sizeof check);
  }
  SealingKeys(const SealingKeys&) = delete;
  SealingKeys& operator=(const SealingKeys&) = delete;

  unsigned char sealing[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
  // Stored openly in the header to recognise the right key; being derived under its own id, it
  // does not reveal the sealing key.
  unsigned char check[kSettingsKeyCheckBytes];
};

// Covers everything before the sum itself, so the caller must pass at least kHeaderSumAt bytes.
// The hash takes no key, which lets damage be found before a password is known.
std::array<unsigned char, kSettingsHeaderSumBytes> headerSum(std::string_view headerBytes) {
  std::array<unsigned char, kSettingsHeaderSumBytes> sum{};
  crypto_generichash(sum.data(), sum.size(), reinterpret_cast<const unsigned char*>(headerBytes.data()), kHeaderSumAt,
                     nullptr, 0);
  return sum;
}

const unsigned char* bytesAt(std::string_view bytes, std::size_t offset) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

// Runs before any key is derived, because these numbers decide how much memory and time that
// takes. The limit of this computer comes last, so an absurd cost is reported as damage and not as
// a lack of memory.
void checkCost(const KeyCost& cost, std::uint64_t affordableMemoryKiB) {
  if (cost.passes < kMinKeyCost.passes || cost.memoryKiB < kMinKeyCost.memoryKiB) {
    throw SettingsHeaderError("its key cost is below the lowest the program accepts");
  }
  if (cost.passes > kMaxKeyPasses || cost.memoryKiB > kMaxKeyMemoryKiB ||
      std::uint64_t(cost.passes) * cost.memoryKiB > kMaxKeyWorkKiB) {
    throw SettingsHeaderError("its header is damaged: it asks for a key cost (" + std::to_string(cost.passes) +
                              " passes over " + std::to_string(cost.memoryKiB / 1024) +
                              " MiB) above any Tolvane writes");
  }
  if (cost.memoryKiB > affordableMemoryKiB) {
    throw SettingsHeaderError("its key cost is more than this computer can pay");
  }
}

}  // namespace

// Bytes that start with neither magic are returned whole as the body, with no header filled in,
// once the tests for a cut, damaged or lost header have passed.
SettingsFileParts splitSettingsFile(std::string_view bytes, std::uint64_t affordableMemoryKiB, bool writtenWithHeader) {
  if (bytes.empty()) throw SettingsHeaderError("it is empty, so it may be damaged");
  const std::string_view magic = bytes.substr(0, kSettingsMagic.size());
  SettingsFileParts parts;
  std::size_t headerBytes = kSettingsHeaderBytes;
  if (magic == kSealedSettingsMagic) {
    parts.form = SettingsForm::Third;
    headerBytes = kSealedSettingsHeaderBytes;
  } else if (magic == kSettingsMagic) {
    parts.form = SettingsForm::Second;
  } else {
    if (isCutInsideAMagic(bytes)) throw SettingsHeaderError("it is cut short inside its header");
    if (std::max(magicBytesInPlace(bytes, kSettingsMagic), magicBytesInPlace(bytes, kSealedSettingsMagic)) >=
        kMagicBytesOfADamagedHeader) {
      throw SettingsHeaderError("its header is damaged or names a form this program does not know");
    }
    if (bytes.size() < kShortestFirstFormBytes) throw SettingsHeaderError("it is too short to hold any settings");
    if (writtenWithHeader) {
      throw SettingsHeaderError(
          "it is damaged: it has lost the header that Tolvane writes at the start of this folder's settings file");
    }
    parts.body = bytes;
    return parts;
  }
  // Must precede the sum and the field reads below, which index into the header without further
  // length checks.
  if (bytes.size() < headerBytes) throw SettingsHeaderError("it is cut short inside its header");
  if (parts.form == SettingsForm::Third) {
    // Checked before salt and cost are read: a flipped bit in the salt would otherwise yield
    // another key and look like a wrong password.
    const auto sum = headerSum(bytes);
    if (sodium_memcmp(sum.data(), bytesAt(bytes, kHeaderSumAt), sum.size()) != 0) {
      throw SettingsHeaderError("its header is damaged");
    }
    parts.sealedHeader = bytes.substr(0, headerBytes);
  }
  std::copy_n(bytesAt(bytes, kSaltAt), kSettingsSaltBytes, parts.header.salt.begin());
  parts.header.cost.passes = readLittleEndian(bytes.substr(kCostAt, 4));
  parts.header.cost.memoryKiB = readLittleEndian(bytes.substr(kCostAt + 4, 4));
  checkCost(parts.header.cost, affordableMemoryKiB);
  parts.body = bytes.substr(headerBytes);
  return parts;
}

std::uint64_t affordableKeyMemoryKiB() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kTunedKeyCost.memoryKiB;
  // Half the physical memory in KiB: 4194304 pages of 4096 bytes are 16 GiB and give 8388608,
  // before the cap is applied.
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

// Each call draws a new salt, so a key derived under an earlier header does not fit this one. A
// cost outside the limits of checkCost would make the file unreadable later.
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
  // The cost counts KiB and libsodium wants bytes; widening before the multiplication keeps
  // 4194304 KiB from wrapping to 0 where size_t has 64 bits.
  if (crypto_pwhash(key, sizeof key, password.data(), password.size(), header.salt.data(), header.cost.passes,
                    std::size_t(header.cost.memoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("The settings key cannot be derived: not enough memory");
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Reserved in full, 64 digits for 32 bytes, so that the string never moves and leaves part of
  // the key in freed memory.
  hex.reserve(2 * sizeof key);
  for (unsigned char byte : key) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  wipe(key, sizeof key);
  return hex;
}

}  // namespace tolvane

namespace tolvane {

std::string sealSettings(const SettingsHeader& header, std::string_view derivedKey, std::string_view plain) {
  ensureSodium();
  const SealingKeys keys(derivedKey);
  std::string sealed(kSealedSettingsMagic);
  // Skips the plain magic, since the sealed one already stands in its place, and appends only salt
  // and cost.
  sealed.append(formatSettingsHeader(header), kSettingsMagic.size());
  unsigned char nonce[kSettingsNonceBytes];
  // Drawn anew for every seal: the same key may seal many saves, and a nonce repeated under it
  // would expose how their plain texts differ.
  randombytes_buf(nonce, sizeof nonce);
  sealed.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
  sealed.append(reinterpret_cast<const char*>(keys.check), sizeof keys.check);
  // Taken once the key check is in place and before the sum is appended, the same range that
  // splitSettingsFile hashes.
  const auto sum = headerSum(sealed);
  sealed.append(reinterpret_cast<const char*>(sum.data()), sum.size());

  // Room for the cipher text and its 16-byte tag: 1000 plain bytes add 1016. The pointer below is
  // taken afterwards because resizing may move the buffer.
  sealed.resize(kSealedSettingsHeaderBytes + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned char* out = reinterpret_cast<unsigned char*>(sealed.data()) + kSealedSettingsHeaderBytes;
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                                             plain.size(), reinterpret_cast<const unsigned char*>(sealed.data()),
                                             kSealedSettingsHeaderBytes, nullptr, nonce, keys.sealing);
  return sealed;
}

Unsealing unsealSettings(const SettingsFileParts& parts, std::string_view derivedKey, std::string& plain) {
  ensureSodium();
  plain.clear();
  const SealingKeys keys(derivedKey);
  // The header sum was verified when the file was split, so a differing key check points to the
  // password and not to damage. The size test also keeps the offsets within the header.
  if (parts.sealedHeader.size() != kSealedSettingsHeaderBytes ||
      sodium_memcmp(keys.check, bytesAt(parts.sealedHeader, kKeyCheckAt), sizeof keys.check) != 0) {
    return Unsealing::WrongKey;
  }
  // Without this, a body of 10 bytes would make the subtraction of the 16-byte tag wrap to a huge
  // size.
  if (parts.body.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES) return Unsealing::Damaged;
  // Sized once: a buffer that grows leaves plain text behind in freed memory.
  plain.resize(parts.body.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long length = 0;
  // The tag covers the body and the whole header. The key is already known to fit, so a failure
  // here means that the file was altered.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
                                                 bytesAt(parts.body, 0), parts.body.size(),
                                                 bytesAt(parts.sealedHeader, 0), parts.sealedHeader.size(),
                                                 bytesAt(parts.sealedHeader, kNonceAt), keys.sealing) != 0) {
    wipe(plain);
    return Unsealing::Damaged;
  }
  return Unsealing::Opened;
}

}  // namespace tolvane
