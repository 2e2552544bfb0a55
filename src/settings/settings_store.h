#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/ini.h"
#include "common/secret_string.h"
#include "settings/settings_header.h"

namespace tolvane {

inline constexpr const char* kSettingsFileName = "settings.bin";
// Beside the settings file once it has been written with a header: a file
// without one found there later is damaged, never a file of the first form.
// It tells no more than the header itself does.
inline constexpr const char* kSettingsFormMarkName = "settings.form";

// How the SMTP connection is protected: in the clear, upgraded with STARTTLS,
// or TLS from the first byte (SMTPS, usually port 465).
enum class SmtpSecurity { None, StartTls, Tls };

// "none", "starttls" or "tls": the stored form, also typed at the terminal.
std::string smtpSecurityName(SmtpSecurity security);
// The security a name stands for, in any letter case; nothing for another text.
std::optional<SmtpSecurity> parseSmtpSecurity(std::string_view name);

// The settings values; the settings window edits them in place and the
// senders read them.
struct Settings {
  std::string smsProvider;
  std::string smsUserName;
  SecretString smsPassword;
  std::string smsSenderTelephone;
  std::string senderName;
  std::string senderEmail;
  double smsCost = 0.056;
  std::string smtpUserName;
  SecretString smtpPassword;
  std::string smtpHost;
  bool useAuthentication = false;
  int smtpPort = 25;
  int maxThreads = 2;
  // The address book kept in step with a server (its password encrypted like the others; 0 minutes = no timer).
  std::string carddavUrl;
  std::string carddavUser;
  SecretString carddavPassword;
  std::string carddavAddressBook;
  int carddavSyncMinutes = 0;
  // Locking: by itself when the screen locks or the computer sleeps, and after
  // this many minutes without use (0: never).
  bool lockOnScreenLock = true;
  int lockAfterMinutes = 0;
  // The SMTP connection's protection, apart from the login (useAuthentication).
  SmtpSecurity smtpSecurity = SmtpSecurity::None;
  // Window layout, remembered between runs; empty until first saved. The
  // geometries and the splitter are Base64 of the windows' own state, the
  // columns comma-separated numbers.
  std::string windowMainGeometry;
  std::string windowMainSplitter;
  std::string windowContactColumnWidths;
  std::string windowContactColumnsShown;
  std::string windowSendGeometry;
  // Bulk sends: at most this many messages a minute over all workers (0: no limit).
  int messagesPerMinute = 0;
};

// The longest time without use that the lock can wait for, in minutes (a day).
inline constexpr int kMaxLockAfterMinutes = 1440;
// The fastest pace a bulk send may be set to: a thousand messages a second.
inline constexpr int kMaxMessagesPerMinute = 60000;

// A stored number or flag that does not parse; names the offending text.
class SettingsValueError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The settings stored encrypted.
enum class EncryptedSetting { DatabaseKey, SmsUserName, SmsPassword, SmtpUserName, SmtpPassword, CardDavPassword };

// A value that is too long to be stored encrypted; what() is its key in the file.
class SettingsValueTooLong : public std::runtime_error {
public:
  SettingsValueTooLong(EncryptedSetting setting, const std::string& key)
      : std::runtime_error(key), m_setting(setting) {}
  EncryptedSetting setting() const { return m_setting; }

private:
  EncryptedSetting m_setting;
};

// The settings file cannot be used: it is missing or cannot be read or
// written, it is no regular file, its header or body is damaged, or the
// password in force no longer opens it. what() is the text the user is told
// ("File IO error" for a failed read or write, whose system text is kept in
// systemText()); the file has been left as it is.
class SettingsFileError : public std::runtime_error {
public:
  enum class Kind { Io, NotRegular, Damaged, Refused };
  SettingsFileError(Kind kind, const std::string& message, std::string systemText = {})
      : std::runtime_error(message), m_kind(kind), m_systemText(std::move(systemText)) {}
  Kind kind() const { return m_kind; }
  const std::string& systemText() const { return m_systemText; }

private:
  Kind m_kind;
  std::string m_systemText;
};

// What a password does to the settings file.
enum class PasswordCheck {
  Fits,
  Wrong,     // the file is intact and sealed under another password
  NoMatch,   // a file of an older form whose marker does not fit: a wrong password, or damage it cannot tell
  Unusable,  // the file could not be asked (examinePassword throws SettingsFileError instead)
  // NoMatch for the third time in a row at an unlock (Session counts them):
  // the file may well be damaged.
  MaybeDamaged,
};

// The encrypted settings file: the settings values, the database key and the
// marker of the program password, under a key made from that password.
//
// Files of the first form are keyed by the password itself; the second form
// keys them by Argon2id of the password under the file's own salt, so every
// guess at the password costs real time and memory; the third form also
// seals the whole text with an authenticated cipher, so a wrong password or
// any changed byte is found before anything is read or written. Older files
// are rewritten in the third form as soon as their password has been shown to
// fit, with the same text inside. The program never writes over a file that
// the password in force does not open (a file another run re-keyed meanwhile),
// and a file with a damaged header or body is reported and never replaced.
//
// The derived key of the last password asked about is kept (wiped when
// replaced), so an unlock that checks and then loads derives it once.
class SettingsFile {
public:
  // New files (an upgrade from the first form, a password change, a save
  // where the file has gone missing) are written at `newFileCost`.
  explicit SettingsFile(std::string path, KeyCost newFileCost = kTunedKeyCost)
      : m_path(std::move(path)), m_newFileCost(newFileCost) {}
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  const std::string& path() const { return m_path; }

  // Wipes the derived key kept from the last password asked about.
  void forgetDerivedKey() const;

  // Throws SettingsFileError when the file is missing, unreadable or damaged.
  [[nodiscard]] PasswordCheck examinePassword(std::string_view password) const;
  // True when `password` opens the file and its marker equals the stored one.
  // Throws SettingsFileError as examinePassword does.
  bool checkPassword(std::string_view password) const { return examinePassword(password) == PasswordCheck::Fits; }

  // Reads the file under `password` into `settings` and `databaseKey`.
  // Throws SettingsValueError at the first number or flag that does not parse;
  // values read before it stay applied. Throws SettingsFileError when the file
  // is missing, unreadable or damaged; the values are then the defaults. A
  // file of an older form whose marker fits is then rewritten in the third
  // form; when that write fails the file stays as it was, still readable, and
  // the next load tries again.
  void load(std::string_view password, Settings& settings, SecretString& databaseKey) const;

  // Writes `settings` and `databaseKey` into the file under `password`,
  // keeping the file's salt and cost. Throws SettingsFileError when the file
  // cannot be read or written, is damaged, or `password` no longer opens it;
  // the old file is then unchanged. Throws SettingsValueTooLong, before
  // anything is written, when a value to be encrypted exceeds 189 bytes.
  void save(std::string_view password, const Settings& settings, std::string_view databaseKey) const;

  // Re-keys the file from `oldPassword` to `newPassword`, always in the third
  // form with a new salt. Throws SettingsFileError as save does (a missing file
  // too: a new one would hold the marker but not the database key); the old
  // file is then unchanged.
  void changePassword(std::string_view oldPassword, std::string_view newPassword) const;

  // Writes a settings file at `path` that holds only the marker of
  // `password`: the file a fresh install starts from.
  static void writeInitial(const std::string& path, std::string_view password, KeyCost cost = kTunedKeyCost);
  // The same at this file's path and at the cost of new files; the file
  // appears whole or not at all.
  void writeInitial(std::string_view password) const {
    writeInitial(m_path, password, m_newFileCost);
    markWrittenWithHeader();
  }

private:
  struct DerivedKey {
    SecretString password;
    SettingsHeader header;
    SecretString key;
  };
  struct Opened;
  Opened open(std::string_view password) const;
  const SecretString& derive(std::string_view password, const SettingsHeader& header) const;
  void seal(Opened& opened) const;
  void upgrade(Opened& opened, std::string_view password) const;
  void rekeyUnderNewSalt(Opened& opened, std::string_view password) const;
  void refuseUnopened(const Opened& opened) const;
  std::string formMarkPath() const;
  bool writtenWithHeader() const;
  void markWrittenWithHeader() const;

  std::string m_path;
  KeyCost m_newFileCost;
  mutable DerivedKey m_derived;
};

// Said when a password has failed three times on a file whose form cannot
// tell a wrong password from damage.
std::string settingsMayBeDamagedMessage(const std::string& path);

// Reads the values of a decrypted settings text into `settings` and
// `databaseKey`; the encrypted ones are keyed with `secret` (the password in
// the first form, the derived key in the second). Throws SettingsValueError at
// the first number or flag that does not parse; values read before it stay
// applied.
void readSettingsText(const IniText& ini, std::string_view secret, Settings& settings, SecretString& databaseKey);

// The marker stored as ProgramPassword for `password`.
std::string passwordMarker(std::string_view password);

}  // namespace tolvane
