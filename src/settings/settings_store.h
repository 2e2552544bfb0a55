#pragma once

#include <stdexcept>
#include <string>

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

// The encrypted settings file: the settings values, the database key and the
// marker of the program password, under a key made from that password.
class SettingsFile {
public:
  explicit SettingsFile(std::string path) : m_path(std::move(path)) {}

  const std::string& path() const { return m_path; }

  // True when `password` opens the file and its marker equals the stored one.
  bool checkPassword(const std::string& password) const;

  // Reads the file under `password` into `settings` and `databaseKey`.
  // Throws SettingsValueError at the first number or flag that does not parse;
  // values read before it stay applied.
  void load(const std::string& password, Settings& settings, std::string& databaseKey) const;

  // Writes `settings` and `databaseKey` into the file under `password`.
  // Returns whether the new file was written; on failure "File IO error" has
  // been shown and the old file is unchanged. Throws SettingsValueTooLong,
  // before anything is written, when a value to be encrypted exceeds 189 bytes.
  bool save(const std::string& password, const Settings& settings, const std::string& databaseKey) const;

  // Re-keys the file from `oldPassword` to `newPassword`. Returns whether the
  // new file was written; on failure the old file is unchanged.
  bool changePassword(const std::string& oldPassword, const std::string& newPassword) const;

  // Writes a settings file at `path` that holds only the marker of
  // `password`: the file a fresh install starts from.
  static void writeInitial(const std::string& path, const std::string& password);

private:
  std::string m_path;
};

// The marker stored as ProgramPassword for `password`.
std::string passwordMarker(const std::string& password);

}  // namespace tolvane
