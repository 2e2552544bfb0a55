#pragma once

#include <stdexcept>
#include <string>

#include "common/ini.h"
#include "settings/settings_header.h"

namespace tolvane {

inline constexpr const char* kSettingsFileName = "settings.bin";

// The settings values; the settings window edits them in place and the
// senders read them.
struct Settings {
  std::string smsProvider;
  std::string smsUserName;
  std::string smsPassword;
  std::string smsSenderTelephone;
  std::string senderName;
  std::string senderEmail;
  double smsCost = 0.056;
  std::string smtpUserName;
  std::string smtpPassword;
  std::string smtpHost;
  bool useAuthentication = false;
  int smtpPort = 25;
  int maxThreads = 2;
  // Window layout, remembered between runs; empty until first saved. The
  // geometries and the splitter are Base64 of the windows' own state, the
  // columns comma-separated numbers.
  std::string windowMainGeometry;
  std::string windowMainSplitter;
  std::string windowContactColumnWidths;
  std::string windowContactColumnsShown;
  std::string windowSendGeometry;
};

// A stored number or flag that does not parse; names the offending text.
class SettingsValueError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A value that is too long to be stored encrypted; names the setting.
class SettingsValueTooLong : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What a password does to the settings file.
enum class PasswordCheck {
  Fits,
  Wrong,     // the file is intact and sealed under another password
  NoMatch,   // a file of an older form whose marker does not fit: a wrong password, or damage it cannot tell
  Unusable,  // the file is missing, unreadable or damaged; a message has said so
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

  [[nodiscard]] PasswordCheck examinePassword(const std::string& password) const;
  // True when `password` opens the file and its marker equals the stored one.
  bool checkPassword(const std::string& password) const { return examinePassword(password) == PasswordCheck::Fits; }

  // Reads the file under `password` into `settings` and `databaseKey`.
  // Throws SettingsValueError at the first number or flag that does not parse;
  // values read before it stay applied. A file of an older form whose marker
  // fits is then rewritten in the third form; when that write fails the file
  // stays as it was, still readable, and the next load tries again.
  void load(const std::string& password, Settings& settings, std::string& databaseKey) const;

  // Writes `settings` and `databaseKey` into the file under `password`,
  // keeping the file's salt and cost. Returns whether the new file was
  // written; on failure a message has been shown and the old file is
  // unchanged: "File IO error" when it could not be written, and the refusal
  // when `password` no longer opens it. Throws SettingsValueTooLong, before
  // anything is written, when a value to be encrypted exceeds 189 bytes.
  bool save(const std::string& password, const Settings& settings, const std::string& databaseKey) const;

  // Re-keys the file from `oldPassword` to `newPassword`, always in the third
  // form with a new salt. Returns whether the new file was written; on
  // failure the old file is unchanged.
  bool changePassword(const std::string& oldPassword, const std::string& newPassword) const;

  // Writes a settings file at `path` that holds only the marker of
  // `password`: the file a fresh install starts from.
  static void writeInitial(const std::string& path, const std::string& password, KeyCost cost = kTunedKeyCost);

private:
  struct DerivedKey {
    std::string password;
    SettingsHeader header;
    std::string key;
  };
  struct Opened;
  Opened open(const std::string& password) const;
  const std::string& derive(const std::string& password, const SettingsHeader& header) const;
  bool seal(Opened& opened) const;
  void upgrade(Opened& opened, const std::string& password) const;
  void rekeyUnderNewSalt(Opened& opened, const std::string& password) const;
  bool refuseUnopened(const Opened& opened) const;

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
void readSettingsText(const IniText& ini, const std::string& secret, Settings& settings, std::string& databaseKey);

// The marker stored as ProgramPassword for `password`.
std::string passwordMarker(const std::string& password);

}  // namespace tolvane
