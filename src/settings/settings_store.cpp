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
#include "common/cipher.h"
#include "common/ini.h"
#include "common/secure.h"
#include "common/user_interface.h"

namespace tolvane {

namespace {

constexpr std::string_view kSection = "Settings";

// The key text of a prefix and a password, wiped when it goes out of scope.
class KeyText {
public:
  KeyText(std::string_view prefix, std::string_view password) : m_text(prefix) {
    m_text += password;
    if (m_text.size() > cipher::kMaxTextBytes) m_text.resize(cipher::kMaxTextBytes);
  }
  ~KeyText() { wipe(m_text); }
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;
  operator std::string_view() const { return m_text; }

private:
  std::string m_text;
};

void showFileIoError() { ui().showMessage(MessageKind::Error, "File IO error"); }

enum class FileState { Read, Missing, Unreadable, NotRegular };

FileState readWholeFile(const char* path, std::string& bytes) {
  // Non-blocking: opening a pipe put in the file's place would wait for a writer for ever.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
  struct stat st {};
  FileState state = FileState::Read;
  if (::fstat(fd, &st) != 0) state = FileState::Unreadable;
  if (state == FileState::Read && !S_ISREG(st.st_mode)) state = FileState::NotRegular;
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
OpenedSettings openSettings(const std::string& path, const std::string& password) {
  std::string cipher;
  const FileState state = readWholeFile(path.c_str(), cipher);
  if (state == FileState::NotRegular) {
    ui().showMessage(MessageKind::Error, "The settings file " + path +
                                             " is not a regular file (a folder, a pipe or a device); it was not read.");
    return {IniText::parse({}), true, false};
  }
  if (state != FileState::Read) {
    showFileIoError();
    return {IniText::parse({}), state == FileState::Unreadable, state == FileState::Missing};
  }
  std::string plain = cipher::decryptBytes(KeyText(build::SettingsFileKey, password), cipher);
  IniText ini = IniText::parse(plain);
  wipe(plain);
  return {std::move(ini), false, false};
}

// Encrypts `ini` under `password` and replaces `path` atomically.
bool sealSettings(IniText& ini, const std::string& password, const std::string& path) {
  std::string plain = ini.serialize();
  std::string cipher = cipher::encryptBytes(KeyText(build::SettingsFileKey, password), plain);
  wipe(plain);
  try {
    writeFileAtomically(path, cipher);
  } catch (const std::exception&) {
    showFileIoError();
    return false;
  }
  return true;
}

std::string decryptValue(const IniText& ini, std::string_view key, std::string_view prefix,
                         const std::string& password) {
  std::string stored = ini.read(kSection, key);
  if (stored.empty()) return {};
  return cipher::decryptText(KeyText(prefix, password), stored);
}

std::string encryptValue(std::string_view key, const std::string& value, std::string_view prefix,
                         const std::string& password) {
  if (value.empty()) return {};
  try {
    return cipher::encryptText(KeyText(prefix, password), value);
  } catch (const TextTooLongError&) {
    throw SettingsValueTooLong(std::string(key));
  }
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename T>
T clamp(T value, T low, T high) {
  return value < low ? low : (value > high ? high : value);
}

// Parses a whole text as a decimal integer and brings it into [low, high].
int parseInteger(const std::string& text, int low, int high) {
  std::string_view s = trimmed(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || end != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    throw SettingsValueError("\"" + text + "\" is not a valid integer");
  }
  if (ec == std::errc::result_out_of_range) return s.front() == '-' ? low : high;
  return static_cast<int>(clamp<long long>(value, low, high));
}

double parseCost(const std::string& text) {
  std::string_view s = trimmed(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || end != s.data() + s.size() || std::isnan(value) ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    throw SettingsValueError("\"" + text + "\" is not a valid number");
  }
  if (ec == std::errc::result_out_of_range) value = 0;  // too small to matter: underflow
  return clamp(value, 0.0, 1.0);
}

bool parseBool(const std::string& text) {
  std::string_view s = trimmed(text);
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

std::string formatCost(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string readOr(const IniText& ini, std::string_view key, std::string_view fallback) {
  std::string value = ini.read(kSection, key);
  return value.empty() ? std::string(fallback) : value;
}

void replaceSecret(std::string& target, std::string value) {
  wipe(target);
  target = std::move(value);
  wipe(value);
}

// Re-keys the encrypted values of `ini` from `oldPassword` to `newPassword`
// and sets the marker of the new one.
void rekey(IniText& ini, const std::string& oldPassword, const std::string& newPassword) {
  ini.write(kSection, "ProgramPassword", passwordMarker(newPassword));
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
    std::string plain = decryptValue(ini, field.key, field.prefix, oldPassword);
    std::string encrypted = encryptValue(field.key, plain, field.prefix, newPassword);
    wipe(plain);
    ini.write(kSection, field.key, encrypted);
  }
}

}  // namespace

std::string passwordMarker(const std::string& password) {
  // Sized once: a buffer that grows leaves the password behind in freed memory.
  std::string salted;
  salted.reserve(password.size() + build::PasswordSalt.size());
  salted += password;
  salted += build::PasswordSalt;
  std::string marker = cipher::sha1Hex(salted);
  wipe(salted);
  return marker;
}

bool SettingsFile::checkPassword(const std::string& password) const {
  IniText ini = openSettings(m_path, password).ini;
  std::string stored = ini.read(kSection, "ProgramPassword");
  bool fits = ini.has(kSection, "ProgramPassword") && stored == passwordMarker(password);
  ini.wipe();
  return fits;
}

void SettingsFile::load(const std::string& password, Settings& settings, std::string& databaseKey) const {
  IniText ini = openSettings(m_path, password).ini;
  struct WipeIni {
    IniText& ini;
    ~WipeIni() { ini.wipe(); }
  } wipeOnExit{ini};

  Settings& s = settings;
  replaceSecret(databaseKey, decryptValue(ini, "DBPassword", build::DbPasswordFieldKey, password));
  s.smsProvider = ini.read(kSection, "BetamaxProvider");
  replaceSecret(s.smsUserName, decryptValue(ini, "BetamaxUsername", build::SmsAccountFieldKey, password));
  replaceSecret(s.smsPassword, decryptValue(ini, "BetamaxPassword", build::SmsAccountFieldKey, password));
  s.smsSenderTelephone = ini.read(kSection, "BetamaxSenderTelephone");
  s.senderName = ini.read(kSection, "EmailSenderName");
  s.senderEmail = ini.read(kSection, "EmailSenderEmail");
  s.smsCost = parseCost(readOr(ini, "BetamaxSMSCost", "0.056"));
  replaceSecret(s.smtpUserName, decryptValue(ini, "EmailUsername", build::EmailAccountFieldKey, password));
  replaceSecret(s.smtpPassword, decryptValue(ini, "EmailPassword", build::EmailAccountFieldKey, password));
  s.smtpHost = ini.read(kSection, "EmailSMTP");
  s.useAuthentication = parseBool(readOr(ini, "EmailUseAuthentication", "0"));
  s.smtpPort = parseInteger(readOr(ini, "EmailPort", "25"), 1, 9999);
  s.maxThreads = parseInteger(readOr(ini, "MaxThreads", "2"), 1, 8);
}

bool SettingsFile::save(const std::string& password, const Settings& settings, const std::string& databaseKey) const {
  const Settings& s = settings;
  // Encrypt first: a value that is too long refuses the save before anything changes.
  std::string dbPassword = encryptValue("DBPassword", databaseKey, build::DbPasswordFieldKey, password);
  std::string smsUser = encryptValue("BetamaxUsername", s.smsUserName, build::SmsAccountFieldKey, password);
  std::string smsPass = encryptValue("BetamaxPassword", s.smsPassword, build::SmsAccountFieldKey, password);
  std::string mailUser = encryptValue("EmailUsername", s.smtpUserName, build::EmailAccountFieldKey, password);
  std::string mailPass = encryptValue("EmailPassword", s.smtpPassword, build::EmailAccountFieldKey, password);

  OpenedSettings opened = openSettings(m_path, password);
  if (opened.unreadable) return false;
  IniText& ini = opened.ini;
  // The file went missing while the program was unlocked with this password:
  // a file without its marker would let no password in ever again.
  if (opened.missing) ini.write(kSection, "ProgramPassword", passwordMarker(password));
  ini.write(kSection, "DBPassword", dbPassword);
  ini.write(kSection, "BetamaxProvider", s.smsProvider);
  ini.write(kSection, "BetamaxUsername", smsUser);
  ini.write(kSection, "BetamaxPassword", smsPass);
  ini.write(kSection, "BetamaxSenderTelephone", s.smsSenderTelephone);
  ini.write(kSection, "BetamaxSMSCost", formatCost(s.smsCost));
  ini.write(kSection, "EmailSenderName", s.senderName);
  ini.write(kSection, "EmailSenderEmail", s.senderEmail);
  ini.write(kSection, "EmailUsername", mailUser);
  ini.write(kSection, "EmailPassword", mailPass);
  ini.write(kSection, "EmailSMTP", s.smtpHost);
  ini.write(kSection, "EmailUseAuthentication", s.useAuthentication ? "-1" : "0");
  ini.write(kSection, "EmailPort", std::to_string(s.smtpPort));
  ini.write(kSection, "MaxThreads", std::to_string(s.maxThreads));
  bool written = sealSettings(ini, password, m_path);
  ini.wipe();
  return written;
}

bool SettingsFile::changePassword(const std::string& oldPassword, const std::string& newPassword) const {
  OpenedSettings opened = openSettings(m_path, oldPassword);
  // Without the file there is nothing to re-key: a new file would hold the
  // marker but not the database key.
  if (opened.unreadable || opened.missing) return false;
  IniText& ini = opened.ini;
  rekey(ini, oldPassword, newPassword);
  bool written = sealSettings(ini, newPassword, m_path);
  ini.wipe();
  return written;
}

void SettingsFile::writeInitial(const std::string& path, const std::string& password) {
  IniText ini = IniText::parse({});
  rekey(ini, password, password);
  std::string plain = ini.serialize();
  std::string cipher = cipher::encryptBytes(KeyText(build::SettingsFileKey, password), plain);
  writeFileAtomically(path, cipher);
}

}  // namespace tolvane
