#pragma once

#include <stdexcept>
#include <string>

namespace tolvane {

inline constexpr const char* kSettingsFileName = "settings.bin";

// The live settings values; the settings window edits them in place and the
// senders read them.
struct Settings {
  std::string BetamaxProvider;
  std::string BetamaxUsername;
  std::string BetamaxPassword;
  std::string BetamaxSenderTelephone;
  std::string EmailSenderName;
  std::string EmailSenderEmail;
  double BetamaxSMSCost = 0.056;
  std::string EmailUsername;
  std::string EmailPassword;
  std::string EmailSMTP;
  bool EmailUseAuthentication = false;
  int EmailPort = 25;
  int MaxThreads = 2;
};

// Program-wide state, touched on the window thread only.
extern Settings CurrentSettings;
extern std::string DatabaseKey;
extern std::string CurrentProgramPassword;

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

namespace TAuxuliary {

// True when `password` opens settings.bin and its marker equals the stored one.
bool checkProgramPassword(const std::string& password);

// Reads settings.bin under `password` into CurrentSettings and DatabaseKey.
// Throws SettingsValueError at the first number or flag that does not parse;
// values read before it stay applied.
void loadSettings(const std::string& password);

// Writes CurrentSettings and DatabaseKey into settings.bin under `password`.
// Returns whether the new file was written; on failure "File IO error" has been
// shown and the old file is unchanged. Throws SettingsValueTooLong, before
// anything is written, when a value to be encrypted exceeds 189 bytes.
bool saveSettings(const std::string& password);

// Re-keys settings.bin from `oldPassword` to `newPassword`. Returns whether the
// new file was written; on failure the old file is unchanged.
bool changeProgramPassword(const std::string& oldPassword, const std::string& newPassword);

// Writes a settings file at `path` that holds only the marker of `password`:
// the file a fresh install starts from.
void writeInitialSettings(const std::string& path, const std::string& password);

}  // namespace TAuxuliary

// The marker stored as ProgramPassword for `password`.
std::string passwordMarker(const std::string& password);

}  // namespace tolvane
