#pragma once

#include <filesystem>
#include <string>

#include "settings/settings_store.h"
#include "store/contact_store.h"

namespace tolvane {

// The store's file, in the data folder.
inline constexpr const char* kDatabaseFileName = "data.db";

// Asked at the first show when data.db is missing although the settings hold
// the key of a store made before.
inline constexpr const char* kMissingStoreQuestion =
    "The contact database (data.db) is missing from Tolvane's folder.\n\n"
    "Create a new, empty one? The contacts of the missing database could then never be opened again. "
    "Answer No if it was only moved, put it back and start Tolvane again.";

// Which unlock opens the store.
enum class StoreOpening {
  FirstShow,  // the silent unlock when the main window is first shown: creates a missing store
              // (asking first when the settings hold the key of an earlier one)
  Activate,   // an unlock from the lock panel: never creates, keeps an open connection
};

// 120 characters drawn uniformly from 0-9, A-Z, a-z by a cryptographically
// secure source. Throws std::runtime_error when the source fails.
std::string generateDatabaseKey();

// Everything one run of the program holds: the settings values, the database
// key and the program password (both wiped when replaced or destroyed), the
// data folder, and the contact store.
class Session {
public:
  // New settings files are written at `newFileCost`; the program keeps the
  // tuned one, tests ask for the cheapest so they stay quick.
  explicit Session(std::filesystem::path dataFolder, KeyCost newFileCost = kTunedKeyCost);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::filesystem::path& dataFolder() const { return m_dataFolder; }
  std::string settingsPath() const;
  std::string databasePath() const;

  Settings& settings() { return m_settings; }
  const Settings& settings() const { return m_settings; }
  ContactStore& store() { return m_store; }

  // The password the program was unlocked with; at first the default one.
  const std::string& programPassword() const { return m_programPassword; }
  void setProgramPassword(const std::string& password);
  const std::string& databaseKey() const { return m_databaseKey; }
  void setDatabaseKey(const std::string& key);

  // The settings file in the data folder.
  bool checkProgramPassword(const std::string& password) const;
  // Reads the settings and the database key under `password`. Throws
  // SettingsValueError at the first number or flag that does not parse; values
  // read before it stay applied.
  void loadSettings(const std::string& password);
  // Writes the settings and the database key under `password`.
  bool saveSettings(const std::string& password);
  bool changeProgramPassword(const std::string& oldPassword, const std::string& newPassword);

  // Opens the store after the settings have been loaded. Returns whether the
  // store is connected; when it is not, "DB not connected" has been shown.
  // Throws what createDatabase throws.
  bool openStore(StoreOpening opening);
  // Run when the main window closes, locked or not.
  void closeStore();
  // Makes a new data.db under a new key, which is saved with the settings
  // before the file is opened, and builds the schema with the "General"
  // category. Leaves no data.db behind when the key cannot be saved (the key
  // would be lost with it) or the schema cannot be built; the database key is
  // then restored. Throws std::system_error when the file cannot be created,
  // and lets engine errors of the schema through.
  void createDatabase();

private:
  void replaceDatabaseKey(std::string key);
  bool confirmNewStore() const;

  std::filesystem::path m_dataFolder;
  SettingsFile m_settingsFile;
  Settings m_settings;
  std::string m_databaseKey;
  std::string m_programPassword;
  ContactStore m_store;
};

}  // namespace tolvane
