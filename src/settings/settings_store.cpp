#include "settings/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "build_settings.h"
#include "common/atomic_file.h"
#include "common/secure.h"
#include "common/user_interface.h"
#include "settings/crypt.h"
#include "settings/ini.h"

namespace tolvane {

TSettings CurrentSettings;
std::string DatabaseKey;
std::string CurrentProgramPassword{build::DefaultProgramPassword};

namespace {

constexpr std::string_view kSection = "Settings";

// The key text of a prefix and a password, wiped when it goes out of scope.
class KeyText {
public:
  KeyText(std::string_view prefix, std::string_view password) : text_(prefix) {
    text_ += password;
    if (text_.size() > TCrypt::kMaxTextBytes) text_.resize(TCrypt::kMaxTextBytes);
  }
  ~KeyText() { Wipe(text_); }
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;
  operator std::string_view() const { return text_; }

private:
  std::string text_;
};

void ShowFileIoError() { ui().showMessage(MessageKind::Error, "File IO error"); }

enum class FileState { Read, Missing, Unreadable };

FileState ReadWholeFile(const char* path, std::string& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
  struct stat st {};
  FileState state = FileState::Read;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) state = FileState::Unreadable;
  char buffer[8192];
  while (state == FileState::Read) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) state = FileState::Unreadable;
      continue;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return state;
}

// The decrypted settings text of settings.bin. Nothing plain is written to disk.
struct OpenedSettings {
  IniText ini;
  // The file exists but could not be read: writing over it would lose the
  // marker and the database key, the only way into the store.
  bool unreadable = false;
  bool missing = false;
};

// A missing or unreadable file shows "File IO error" and reads as empty.
OpenedSettings OpenSettings(const std::string& password) {
  std::string cipher;
  const FileState state = ReadWholeFile(kSettingsFileName, cipher);
  if (state != FileState::Read) {
    ShowFileIoError();
    return {IniText::Parse({}), state == FileState::Unreadable, state == FileState::Missing};
  }
  std::string plain = TCrypt::DecryptBytes(KeyText(build::SettingsFileKey, password), cipher);
  IniText ini = IniText::Parse(plain);
  Wipe(plain);
  return {std::move(ini), false, false};
}

// Encrypts `ini` under `password` and replaces `path` atomically.
bool SealSettings(IniText& ini, const std::string& password, const std::string& path) {
  std::string plain = ini.Serialize();
  std::string cipher = TCrypt::EncryptBytes(KeyText(build::SettingsFileKey, password), plain);
  Wipe(plain);
  try {
    WriteFileAtomically(path, cipher);
  } catch (const std::exception&) {
    ShowFileIoError();
    return false;
  }
  return true;
}

std::string DecryptValue(const IniText& ini, std::string_view key, std::string_view prefix,
                         const std::string& password) {
  std::string stored = ini.Read(kSection, key);
  if (stored.empty()) return {};
  return TCrypt::DecryptText(KeyText(prefix, password), stored);
}

std::string EncryptValue(std::string_view key, const std::string& value, std::string_view prefix,
                         const std::string& password) {
  if (value.empty()) return {};
  try {
    return TCrypt::EncryptText(KeyText(prefix, password), value);
  } catch (const TextTooLongError&) {
    throw SettingsValueTooLong(std::string(key));
  }
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename T>
T Clamp(T value, T low, T high) {
  return value < low ? low : (value > high ? high : value);
}

// Parses a whole text as a decimal integer and brings it into [low, high].
int ParseInteger(const std::string& text, int low, int high) {
  std::string_view s = Trimmed(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || end != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    throw SettingsValueError("\"" + text + "\" is not a valid integer");
  }
  if (ec == std::errc::result_out_of_range) return s.front() == '-' ? low : high;
  return static_cast<int>(Clamp<long long>(value, low, high));
}

double ParseCost(const std::string& text) {
  std::string_view s = Trimmed(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || end != s.data() + s.size() || std::isnan(value) ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    throw SettingsValueError("\"" + text + "\" is not a valid number");
  }
  if (ec == std::errc::result_out_of_range) value = 0;  // too small to matter: underflow
  return Clamp(value, 0.0, 1.0);
}

bool ParseBool(const std::string& text) {
  std::string_view s = Trimmed(text);
  std::string lower;
  for (char c : s) lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  if (lower == "true") return true;
  if (lower == "false") return false;
  long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || end != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    throw SettingsValueError("\"" + text + "\" is not a valid boolean");
  }
  return ec == std::errc::result_out_of_range || value != 0;
}

std::string FormatCost(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string ReadOr(const IniText& ini, std::string_view key, std::string_view fallback) {
  std::string value = ini.Read(kSection, key);
  return value.empty() ? std::string(fallback) : value;
}

void ReplaceSecret(std::string& target, std::string value) {
  Wipe(target);
  target = std::move(value);
  Wipe(value);
}

// Re-keys the encrypted values of `ini` from `oldPassword` to `newPassword`
// and sets the marker of the new one.
void Rekey(IniText& ini, const std::string& oldPassword, const std::string& newPassword) {
  ini.Write(kSection, "ProgramPassword", PasswordMarker(newPassword));
  struct Field {
    std::string_view key;
    std::string_view prefix;
  };
  const Field fields[] = {
      {"DBPassword", build::DbPasswordFieldKey},      {"BetamaxUsername", build::SmsAccountFieldKey},
      {"BetamaxPassword", build::SmsAccountFieldKey}, {"EmailUsername", build::EmailAccountFieldKey},
      {"EmailPassword", build::EmailAccountFieldKey},
  };
  for (const auto& field : fields) {
    std::string plain = DecryptValue(ini, field.key, field.prefix, oldPassword);
    std::string encrypted = EncryptValue(field.key, plain, field.prefix, newPassword);
    Wipe(plain);
    ini.Write(kSection, field.key, encrypted);
  }
}

}  // namespace

std::string PasswordMarker(const std::string& password) {
  // Sized once: a buffer that grows leaves the password behind in freed memory.
  std::string salted;
  salted.reserve(password.size() + build::PasswordSalt.size());
  salted += password;
  salted += build::PasswordSalt;
  std::string marker = TCrypt::Sha1Hex(salted);
  Wipe(salted);
  return marker;
}

namespace TAuxuliary {

bool CheckProgramPassword(const std::string& password) {
  IniText ini = OpenSettings(password).ini;
  std::string stored = ini.Read(kSection, "ProgramPassword");
  bool fits = ini.Has(kSection, "ProgramPassword") && stored == PasswordMarker(password);
  ini.Wipe();
  return fits;
}

void LoadSettings(const std::string& password) {
  IniText ini = OpenSettings(password).ini;
  struct WipeIni {
    IniText& ini;
    ~WipeIni() { ini.Wipe(); }
  } wipeOnExit{ini};

  TSettings& s = CurrentSettings;
  ReplaceSecret(DatabaseKey, DecryptValue(ini, "DBPassword", build::DbPasswordFieldKey, password));
  s.BetamaxProvider = ini.Read(kSection, "BetamaxProvider");
  ReplaceSecret(s.BetamaxUsername, DecryptValue(ini, "BetamaxUsername", build::SmsAccountFieldKey, password));
  ReplaceSecret(s.BetamaxPassword, DecryptValue(ini, "BetamaxPassword", build::SmsAccountFieldKey, password));
  s.BetamaxSenderTelephone = ini.Read(kSection, "BetamaxSenderTelephone");
  s.EmailSenderName = ini.Read(kSection, "EmailSenderName");
  s.EmailSenderEmail = ini.Read(kSection, "EmailSenderEmail");
  s.BetamaxSMSCost = ParseCost(ReadOr(ini, "BetamaxSMSCost", "0.056"));
  ReplaceSecret(s.EmailUsername, DecryptValue(ini, "EmailUsername", build::EmailAccountFieldKey, password));
  ReplaceSecret(s.EmailPassword, DecryptValue(ini, "EmailPassword", build::EmailAccountFieldKey, password));
  s.EmailSMTP = ini.Read(kSection, "EmailSMTP");
  s.EmailUseAuthentication = ParseBool(ReadOr(ini, "EmailUseAuthentication", "0"));
  s.EmailPort = ParseInteger(ReadOr(ini, "EmailPort", "25"), 1, 9999);
  s.MaxThreads = ParseInteger(ReadOr(ini, "MaxThreads", "2"), 1, 8);
}

bool SaveSettings(const std::string& password) {
  const TSettings& s = CurrentSettings;
  // Encrypt first: a value that is too long refuses the save before anything changes.
  std::string dbPassword = EncryptValue("DBPassword", DatabaseKey, build::DbPasswordFieldKey, password);
  std::string smsUser = EncryptValue("BetamaxUsername", s.BetamaxUsername, build::SmsAccountFieldKey, password);
  std::string smsPass = EncryptValue("BetamaxPassword", s.BetamaxPassword, build::SmsAccountFieldKey, password);
  std::string mailUser = EncryptValue("EmailUsername", s.EmailUsername, build::EmailAccountFieldKey, password);
  std::string mailPass = EncryptValue("EmailPassword", s.EmailPassword, build::EmailAccountFieldKey, password);

  OpenedSettings opened = OpenSettings(password);
  if (opened.unreadable) return false;
  IniText& ini = opened.ini;
  // The file went missing while the program was unlocked with this password:
  // a file without its marker would let no password in ever again.
  if (opened.missing) ini.Write(kSection, "ProgramPassword", PasswordMarker(password));
  ini.Write(kSection, "DBPassword", dbPassword);
  ini.Write(kSection, "BetamaxProvider", s.BetamaxProvider);
  ini.Write(kSection, "BetamaxUsername", smsUser);
  ini.Write(kSection, "BetamaxPassword", smsPass);
  ini.Write(kSection, "BetamaxSenderTelephone", s.BetamaxSenderTelephone);
  ini.Write(kSection, "BetamaxSMSCost", FormatCost(s.BetamaxSMSCost));
  ini.Write(kSection, "EmailSenderName", s.EmailSenderName);
  ini.Write(kSection, "EmailSenderEmail", s.EmailSenderEmail);
  ini.Write(kSection, "EmailUsername", mailUser);
  ini.Write(kSection, "EmailPassword", mailPass);
  ini.Write(kSection, "EmailSMTP", s.EmailSMTP);
  ini.Write(kSection, "EmailUseAuthentication", s.EmailUseAuthentication ? "-1" : "0");
  ini.Write(kSection, "EmailPort", std::to_string(s.EmailPort));
  ini.Write(kSection, "MaxThreads", std::to_string(s.MaxThreads));
  bool written = SealSettings(ini, password, kSettingsFileName);
  ini.Wipe();
  return written;
}

bool ChangeProgramPassword(const std::string& oldPassword, const std::string& newPassword) {
  OpenedSettings opened = OpenSettings(oldPassword);
  // Without the file there is nothing to re-key: a new file would hold the
  // marker but not the database key.
  if (opened.unreadable || opened.missing) return false;
  IniText& ini = opened.ini;
  Rekey(ini, oldPassword, newPassword);
  bool written = SealSettings(ini, newPassword, kSettingsFileName);
  ini.Wipe();
  return written;
}

void WriteInitialSettings(const std::string& path, const std::string& password) {
  IniText ini = IniText::Parse({});
  Rekey(ini, password, password);
  std::string plain = ini.Serialize();
  std::string cipher = TCrypt::EncryptBytes(KeyText(build::SettingsFileKey, password), plain);
  WriteFileAtomically(path, cipher);
}

}  // namespace TAuxuliary
}  // namespace tolvane
