#include "settings/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "build_settings.h"
#include "common/atomic_file.h"
#include "common/cipher.h"
#include "common/ini.h"
#include "common/secure.h"
#include "common/text.h"
#include "common/text_join.h"
#include "settings/settings_header.h"

namespace tolvane {

namespace {

constexpr std::string_view kSection = "Settings";

// The key text of a prefix and a password, wiped when it goes out of scope.
class KeyText {
public:
  KeyText(std::string_view prefix, std::string_view password) {
    // Sized once: a buffer that grows leaves the password behind in freed memory.
    m_text.reserve(prefix.size() + password.size());
    m_text.append(prefix).append(password);
    if (m_text.size() > cipher::kMaxTextBytes) m_text.resize(cipher::kMaxTextBytes);
  }
  ~KeyText() { wipe(m_text); }
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;
  operator std::string_view() const { return m_text; }

private:
  std::string m_text;
};

SettingsFileError fileIoError(const std::string& systemText) {
  return SettingsFileError(SettingsFileError::Kind::Io, "File IO error", systemText);
}

enum class FileState { Read, Missing, Unreadable, NotRegular };

// `error` gets the system's error number of a read that failed.
FileState readWholeFile(const char* path, std::string& bytes, int& error) {
  // Non-blocking: opening a pipe put in the file's place would wait for a writer for ever.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  error = errno;
  if (fd < 0) return error == ENOENT ? FileState::Missing : FileState::Unreadable;
  struct stat st {};
  FileState state = FileState::Read;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    state = FileState::Unreadable;
  }
  if (state == FileState::Read && !S_ISREG(st.st_mode)) state = FileState::NotRegular;
  char buffer[8192];
  while (state == FileState::Read) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      error = errno;
      if (error != EINTR) state = FileState::Unreadable;
      continue;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return state;
}

std::string decryptValue(const IniText& ini, std::string_view key, std::string_view prefix, std::string_view password) {
  std::string stored = ini.read(kSection, key);
  if (stored.empty()) return {};
  return cipher::decryptText(KeyText(prefix, password), stored);
}

// Where each encrypted value is kept, and the prefix of its key text.
struct EncryptedField {
  EncryptedSetting setting;
  std::string_view key;
  std::string_view prefix;
};
constexpr EncryptedField kEncryptedFields[] = {
    {EncryptedSetting::DatabaseKey, "DBPassword", build::DbPasswordFieldKey},
    {EncryptedSetting::SmsUserName, "BetamaxUsername", build::SmsAccountFieldKey},
    {EncryptedSetting::SmsPassword, "BetamaxPassword", build::SmsAccountFieldKey},
    {EncryptedSetting::SmtpUserName, "EmailUsername", build::EmailAccountFieldKey},
    {EncryptedSetting::SmtpPassword, "EmailPassword", build::EmailAccountFieldKey},
    {EncryptedSetting::CardDavPassword, "CardDavPassword", build::EmailAccountFieldKey},
};

std::string encryptValue(const EncryptedField& field, std::string_view value, std::string_view password) {
  if (value.empty()) return {};
  try {
    return cipher::encryptText(KeyText(field.prefix, password), value);
  } catch (const TextTooLongError&) {
    throw SettingsValueTooLong(field.setting, std::string(field.key));
  }
}

std::string_view trimmed(std::string_view s) { return trim(s, " \t"); }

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
  const std::optional<bool> value = parseBoolean(trimmed(text));
  if (!value) throw SettingsValueError("\"" + text + "\" is not a valid boolean");
  return *value;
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

void replaceSecret(SecretString& target, std::string value) {
  target = value;
  wipe(value);
}

// Re-keys the encrypted values of `ini` from one secret to another and sets
// the marker of the new one. A secret is what the key texts and the marker
// combine with their prefix: the password in the first form, the key derived
// from it in the later ones.
void rekeySettingsText(IniText& ini, std::string_view oldPassword, std::string_view newPassword) {
  ini.write(kSection, "ProgramPassword", passwordMarker(newPassword));
  for (const auto& field : kEncryptedFields) {
    std::string plain = decryptValue(ini, field.key, field.prefix, oldPassword);
    std::string encrypted = encryptValue(field, plain, newPassword);
    wipe(plain);
    ini.write(kSection, field.key, encrypted);
  }
}

}  // namespace

void readSettingsText(const IniText& ini, std::string_view secret, Settings& settings, SecretString& databaseKey) {
  Settings& s = settings;
  replaceSecret(databaseKey, decryptValue(ini, "DBPassword", build::DbPasswordFieldKey, secret));
  s.smsProvider = ini.read(kSection, "BetamaxProvider");
  replaceSecret(s.smsUserName, decryptValue(ini, "BetamaxUsername", build::SmsAccountFieldKey, secret));
  replaceSecret(s.smsPassword, decryptValue(ini, "BetamaxPassword", build::SmsAccountFieldKey, secret));
  s.smsSenderTelephone = ini.read(kSection, "BetamaxSenderTelephone");
  s.senderName = ini.read(kSection, "EmailSenderName");
  s.senderEmail = ini.read(kSection, "EmailSenderEmail");
  s.smsCost = parseCost(readOr(ini, "BetamaxSMSCost", "0.056"));
  replaceSecret(s.smtpUserName, decryptValue(ini, "EmailUsername", build::EmailAccountFieldKey, secret));
  replaceSecret(s.smtpPassword, decryptValue(ini, "EmailPassword", build::EmailAccountFieldKey, secret));
  s.smtpHost = ini.read(kSection, "EmailSMTP");
  s.useAuthentication = parseBool(readOr(ini, "EmailUseAuthentication", "0"));
  s.smtpPort = parseInteger(readOr(ini, "EmailPort", "25"), 1, 9999);
  s.maxThreads = parseInteger(readOr(ini, "MaxThreads", "2"), 1, 8);
  // Window layout.
  s.windowMainGeometry = ini.read(kSection, "WindowMainGeometry");
  s.windowMainSplitter = ini.read(kSection, "WindowMainSplitter");
  s.windowContactColumnWidths = ini.read(kSection, "WindowContactColumnWidths");
  s.windowContactColumnsShown = ini.read(kSection, "WindowContactColumnsShown");
  s.windowSendGeometry = ini.read(kSection, "WindowSendGeometry");
  // Address book sync
  s.carddavUrl = ini.read(kSection, "CardDavUrl");
  s.carddavUser = ini.read(kSection, "CardDavUser");
  replaceSecret(s.carddavPassword, decryptValue(ini, "CardDavPassword", build::EmailAccountFieldKey, secret));
  s.carddavAddressBook = ini.read(kSection, "CardDavAddressBook");
  s.carddavSyncMinutes = parseInteger(readOr(ini, "CardDavSyncMinutes", "0"), 0, 1440);
  // Locking.
  s.lockOnScreenLock = parseBool(readOr(ini, "LockOnScreenLock", "-1"));
  s.lockAfterMinutes = parseInteger(readOr(ini, "LockAfterMinutes", "0"), 0, kMaxLockAfterMinutes);
  // Files from before the choice: the login always went over STARTTLS.
  const std::string security = ini.read(kSection, "SmtpSecurity");
  if (security.empty()) {
    s.smtpSecurity = s.useAuthentication ? SmtpSecurity::StartTls : SmtpSecurity::None;
  } else if (const auto parsed = parseSmtpSecurity(security)) {
    s.smtpSecurity = *parsed;
  } else {
    throw SettingsValueError(joinText("\"", security, "\" is not a connection security (none, starttls or tls)"));
  }  // Pace of bulk sends.
  s.messagesPerMinute = parseInteger(readOr(ini, "MessagesPerMinute", "0"), 0, kMaxMessagesPerMinute);
}

std::string smtpSecurityName(SmtpSecurity security) {
  switch (security) {
    case SmtpSecurity::StartTls:
      return "starttls";
    case SmtpSecurity::Tls:
      return "tls";
    case SmtpSecurity::None:
      break;
  }
  return "none";
}

std::optional<SmtpSecurity> parseSmtpSecurity(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const SmtpSecurity security : {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls}) {
    if (lower == smtpSecurityName(security)) return security;
  }
  return std::nullopt;
}

std::string passwordMarker(std::string_view password) {
  // Sized once: a buffer that grows leaves the password behind in freed memory.
  std::string salted;
  salted.reserve(password.size() + build::PasswordSalt.size());
  salted += password;
  salted += build::PasswordSalt;
  std::string marker = cipher::sha1Hex(salted);
  wipe(salted);
  return marker;
}

// The decrypted settings text of settings.bin and what it was keyed with.
// Nothing plain is written to disk.
struct SettingsFile::Opened {
  Opened() = default;
  Opened(Opened&&) = default;
  ~Opened() {
    ini.wipe();
    wipe(secret);
  }

  IniText ini = IniText::parse({});
  // The file exists but could not be read, or its header or body cannot be
  // trusted: writing over it would lose the marker and the database key, the
  // only way into the store.
  bool unreadable = false;
  bool missing = false;
  // Why the file could not be read, when it could not.
  std::optional<SettingsFileError> problem;
  // The password opened the file: the third form authenticated it, or the
  // marker of an older form fits.
  bool fits = false;
  SettingsForm form = SettingsForm::Third;
  SettingsHeader header;
  // Held for one call only, so a plain string wiped at the end: guarded
  // memory would cost every guess at a first-form file several system calls.
  std::string secret;
};

SettingsFile::~SettingsFile() { forgetDerivedKey(); }

void SettingsFile::forgetDerivedKey() const {
  wipe(m_derived.password);
  wipe(m_derived.key);
  m_derived.header = {};
}

const SecretString& SettingsFile::derive(std::string_view password, const SettingsHeader& header) const {
  if (!m_derived.key.empty() && m_derived.header == header && m_derived.password == password) return m_derived.key;
  wipe(m_derived.password);
  wipe(m_derived.key);
  std::string key = deriveSettingsKey(password, header);
  WipeOnExit wipeKey(key);
  m_derived.key = key;
  m_derived.password = password;
  m_derived.header = header;
  return m_derived.key;
}

namespace {

bool markerFits(const IniText& ini, std::string_view secret) {
  return ini.has(kSection, "ProgramPassword") && ini.read(kSection, "ProgramPassword") == passwordMarker(secret);
}

std::string openedText(const SettingsFileParts& parts, std::string_view secret, bool& damaged) {
  std::string plain;
  if (parts.form != SettingsForm::Third)
    return cipher::decryptBytes(KeyText(build::SettingsFileKey, secret), parts.body);
  damaged = unsealSettings(parts, secret, plain) == Unsealing::Damaged;
  return plain;
}

}  // namespace

// A missing or unreadable file reads as empty, its problem "File IO error"; a
// damaged header or body has a problem that says what is wrong with it.
SettingsFile::Opened SettingsFile::open(std::string_view password) const {
  Opened opened;
  std::string bytes;
  int error = 0;
  const FileState state = readWholeFile(m_path.c_str(), bytes, error);
  if (state == FileState::NotRegular) {
    opened.problem.emplace(
        SettingsFileError::Kind::NotRegular,
        "The settings file " + m_path + " is not a regular file (a folder, a pipe or a device); it was not read.");
    opened.unreadable = true;
    return opened;
  }
  if (state != FileState::Read) {
    opened.problem = fileIoError(m_path + ": " + std::generic_category().message(error));
    opened.unreadable = state == FileState::Unreadable;
    opened.missing = state == FileState::Missing;
    return opened;
  }
  try {
    const SettingsFileParts parts = splitSettingsFile(bytes, affordableKeyMemoryKiB(), writtenWithHeader());
    opened.form = parts.form;
    opened.header = parts.header;
    if (parts.form == SettingsForm::First)
      opened.secret = password;
    else
      opened.secret = derive(password, parts.header).view();
    bool damaged = false;
    std::string plain = openedText(parts, opened.secret, damaged);
    if (damaged) throw SettingsHeaderError("it is damaged: its contents fail their integrity check");
    opened.ini = IniText::parse(plain);
    wipe(plain);
    opened.fits = markerFits(opened.ini, opened.secret);
  } catch (const std::runtime_error& e) {
    opened.problem.emplace(SettingsFileError::Kind::Damaged, "The settings file " + m_path + " cannot be opened: " +
                                                                 e.what() + ". It has been left as it is.");
    opened.unreadable = true;
  }
  return opened;
}

std::string SettingsFile::formMarkPath() const {
  return (std::filesystem::path(m_path).parent_path() / kSettingsFormMarkName).string();
}

bool SettingsFile::writtenWithHeader() const {
  struct stat info {};
  return ::lstat(formMarkPath().c_str(), &info) == 0;
}

// Made once the file with a header is in place, so that a process killed
// before leaves an older file still taken for what it is. Only a help: a
// mark that cannot be made leaves things as they were before it existed.
void SettingsFile::markWrittenWithHeader() const {
  const int fd = ::open(formMarkPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string_view text = kSealedSettingsMagic;
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// Brings a file whose marker fits `password` into the third form: a
// first-form file is re-keyed under a new salt, a second-form one keeps its
// salt, cost and text. The caller writes it.
void SettingsFile::upgrade(Opened& opened, std::string_view password) const {
  if (opened.form == SettingsForm::Third || !opened.fits) return;
  if (opened.form == SettingsForm::First) rekeyUnderNewSalt(opened, password);
  opened.form = SettingsForm::Third;
}

// Re-keys the opened text under `password` and a new salt, in the third form.
void SettingsFile::rekeyUnderNewSalt(Opened& opened, std::string_view password) const {
  const SettingsHeader header = newSettingsHeader(m_newFileCost);
  std::string secret(derive(password, header).view());
  rekeySettingsText(opened.ini, opened.secret, secret);
  wipe(opened.secret);
  opened.secret = std::move(secret);
  opened.header = header;
  opened.form = SettingsForm::Third;
}

// Encrypts the text and replaces the file atomically.
void SettingsFile::seal(Opened& opened) const {
  std::string plain = opened.ini.serialize();
  WipeOnExit wipePlain(plain);
  try {
    writeFileAtomically(m_path, sealSettings(opened.header, opened.secret, plain));
  } catch (const std::exception& e) {
    throw fileIoError(e.what());
  }
  markWrittenWithHeader();
}

// Refuses to write over a file the password does not open: another run may
// have re-keyed it since this one was unlocked, and what this one would write
// could then be opened by no password at all.
void SettingsFile::refuseUnopened(const Opened& opened) const {
  if (opened.unreadable) throw *opened.problem;
  if (opened.missing || opened.fits) return;
  throw SettingsFileError(SettingsFileError::Kind::Refused,
                          "The settings file " + m_path +
                              " no longer opens with the program password: it was changed or replaced since Tolvane "
                              "was unlocked. Nothing was saved; the file has been left as it is.");
}

PasswordCheck SettingsFile::examinePassword(std::string_view password) const {
  const Opened opened = open(password);
  if (opened.problem) throw *opened.problem;
  if (opened.fits) return PasswordCheck::Fits;
  return opened.form == SettingsForm::Third ? PasswordCheck::Wrong : PasswordCheck::NoMatch;
}

void SettingsFile::load(std::string_view password, Settings& settings, SecretString& databaseKey) const {
  Opened opened = open(password);
  if (opened.form == SettingsForm::Third && !opened.fits && !opened.unreadable && !opened.missing) return;
  readSettingsText(opened.ini, opened.secret, settings, databaseKey);
  if (opened.problem) throw *opened.problem;
  // Folders whose file was sealed by a build before the mark get it now.
  if (opened.form == SettingsForm::Third && opened.fits) markWrittenWithHeader();

  if (opened.unreadable || opened.missing || opened.form == SettingsForm::Third || !opened.fits) return;
  // Quietly: the file is still readable as it is, and the next load tries again.
  try {
    upgrade(opened, password);
    std::string plain = opened.ini.serialize();
    WipeOnExit wipePlain(plain);
    writeFileAtomically(m_path, sealSettings(opened.header, opened.secret, plain));
    markWrittenWithHeader();
  } catch (const std::exception&) {
  }
}

void SettingsFile::save(std::string_view password, const Settings& settings, std::string_view databaseKey) const {
  Opened opened = open(password);
  refuseUnopened(opened);
  // The file went missing while the program was unlocked with this password:
  // a file without its marker would let no password in ever again.
  if (opened.missing) rekeyUnderNewSalt(opened, password);
  upgrade(opened, password);
  const Settings& s = settings;
  // Encrypt before writing anything: a value that is too long refuses the save
  // before anything changes.
  const std::string_view plain[] = {databaseKey,    s.smsUserName,  s.smsPassword,
                                    s.smtpUserName, s.smtpPassword, s.carddavPassword};
  std::string encrypted[std::size(kEncryptedFields)];
  for (std::size_t i = 0; i < std::size(kEncryptedFields); ++i)
    encrypted[i] = encryptValue(kEncryptedFields[i], plain[i], opened.secret);

  IniText& ini = opened.ini;
  for (std::size_t i = 0; i < std::size(kEncryptedFields); ++i)
    ini.write(kSection, kEncryptedFields[i].key, encrypted[i]);
  ini.write(kSection, "BetamaxProvider", s.smsProvider);
  ini.write(kSection, "BetamaxSenderTelephone", s.smsSenderTelephone);
  ini.write(kSection, "BetamaxSMSCost", formatDecimal(s.smsCost));
  ini.write(kSection, "EmailSenderName", s.senderName);
  ini.write(kSection, "EmailSenderEmail", s.senderEmail);
  ini.write(kSection, "EmailSMTP", s.smtpHost);
  ini.write(kSection, "EmailUseAuthentication", s.useAuthentication ? "-1" : "0");
  ini.write(kSection, "EmailPort", std::to_string(s.smtpPort));
  ini.write(kSection, "MaxThreads", std::to_string(s.maxThreads));
  // Window layout.
  ini.write(kSection, "WindowMainGeometry", s.windowMainGeometry);
  ini.write(kSection, "WindowMainSplitter", s.windowMainSplitter);
  ini.write(kSection, "WindowContactColumnWidths", s.windowContactColumnWidths);
  ini.write(kSection, "WindowContactColumnsShown", s.windowContactColumnsShown);
  ini.write(kSection, "WindowSendGeometry", s.windowSendGeometry);
  // Address book sync
  ini.write(kSection, "CardDavUrl", s.carddavUrl);
  ini.write(kSection, "CardDavUser", s.carddavUser);
  ini.write(kSection, "CardDavAddressBook", s.carddavAddressBook);
  ini.write(kSection, "CardDavSyncMinutes", std::to_string(s.carddavSyncMinutes));
  // Locking.
  ini.write(kSection, "LockOnScreenLock", s.lockOnScreenLock ? "-1" : "0");
  ini.write(kSection, "LockAfterMinutes", std::to_string(s.lockAfterMinutes));
  ini.write(kSection, "SmtpSecurity", smtpSecurityName(s.smtpSecurity));
  // Pace of bulk sends.
  ini.write(kSection, "MessagesPerMinute", std::to_string(s.messagesPerMinute));
  seal(opened);
}

void SettingsFile::changePassword(std::string_view oldPassword, std::string_view newPassword) const {
  Opened opened = open(oldPassword);
  // Without the file there is nothing to re-key: a new file would hold the
  // marker but not the database key.
  if (opened.missing) throw *opened.problem;
  refuseUnopened(opened);
  rekeyUnderNewSalt(opened, newPassword);
  seal(opened);
}

void SettingsFile::writeInitial(const std::string& path, std::string_view password, KeyCost cost) {
  const SettingsHeader header = newSettingsHeader(cost);
  std::string secret = deriveSettingsKey(password, header);
  WipeOnExit wipeSecret(secret);
  IniText ini = IniText::parse({});
  rekeySettingsText(ini, secret, secret);
  std::string plain = ini.serialize();
  writeFileAtomically(path, sealSettings(header, secret, plain));
}

std::string settingsMayBeDamagedMessage(const std::string& path) {
  return "Wrong password, or the settings file " + path +
         " is damaged: it opened with none of the passwords tried. It has been left as it is.";
}

}  // namespace tolvane
