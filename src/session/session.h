#pragma once

#include <filesystem>
#include <string>

#include "common/user_interface.h"
#include "messaging/worker_census.h"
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

// Asked at unlock when data.db opens but holds no table at all, as a crash
// while an earlier version made the store could leave it.
inline constexpr const char* kEmptyStoreQuestion =
    "The contact database (data.db) is empty: it holds no contacts and not even the tables that contacts are "
    "kept in, most likely because Tolvane was stopped while it made the database.\n\n"
    "Replace it with a new, empty contact database?";

// Shown when a store opens but lacks a table or column the program uses; the
// file is left as it is.
inline std::string incompleteStoreMessage(const SchemaGap& gap) {
  std::string text = "The contact database (data.db) cannot be used: ";
  return text.append(schemaGapText(gap)).append(" is missing. It was left as it is.");
}

// Which unlock opens the store.
enum class StoreOpening {
  FirstShow,  // the silent unlock when the main window is first shown: creates a missing store
              // (asking first when the settings hold the key of an earlier one)
  Activate,   // an unlock from the lock panel: never creates, keeps an open connection
};

// What opening the store gave: whether it is connected, and what the user is
// told (the engine's refusal, a store that cannot serve, "DB not connected"),
// in order.
struct [[nodiscard]] StoreOpened {
  bool connected = false;
  Notices notices;
  explicit operator bool() const { return connected; }
};

// What init found in the data folder it was asked to make.
enum class NewDataFolderStart {
  Made,       // nothing was there: the settings are new, under the chosen password
  TakenUp,    // a start that was stopped before it made the store: it is finished under the chosen password
  HoldsData,  // a store, or settings that hold a store's key or open with neither password: left alone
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
  // The live messaging workers of the run, counted per kind.
  messaging::WorkerCensus& workerCensus() { return m_workerCensus; }

  // The password the program was unlocked with; at first the default one.
  const SecretString& programPassword() const { return m_programPassword; }
  void setProgramPassword(std::string_view password);
  const SecretString& databaseKey() const { return m_databaseKey; }
  void setDatabaseKey(std::string_view key);

  // The settings file in the data folder. These throw SettingsFileError when
  // it is missing, unreadable or damaged, and a save or change when it can
  // no longer be written or the password in force no longer opens it.
  bool checkProgramPassword(std::string_view password) const;
  // Checks a password typed to unlock. On a file of an older form, which
  // cannot tell a wrong password from damage, the third failure in a row and
  // every later one give MaybeDamaged.
  [[nodiscard]] PasswordCheck tryUnlockPassword(std::string_view password);
  // Reads the settings and the database key under `password`. Throws
  // SettingsValueError at the first number or flag that does not parse; values
  // read before it stay applied.
  void loadSettings(std::string_view password);
  // Writes the settings and the database key under `password`. Refused
  // (false, and nothing to tell) while locked: the key is not held then.
  bool saveSettings(std::string_view password);
  void changeProgramPassword(std::string_view oldPassword, std::string_view newPassword);

  // Opens the store after the settings have been loaded and reads its schema,
  // so that a wrong key or a file that is no store is told at once (and the
  // file left as it is), and a store left empty by a crash can be replaced.
  // Returns whether the store is connected and what to tell the user; when it
  // is not connected, the last notice is "DB not connected". Asks the
  // questions kMissingStoreQuestion and kEmptyStoreQuestion through the user
  // interface. Throws what createDatabase throws, but for SettingsFileError,
  // which becomes a notice.
  StoreOpened openStore(StoreOpening opening);
  // Run when the main window closes, locked or not.
  void closeStore();
  // Locks the data: closes the store (its pages wiped as they are freed) and
  // wipes the program password, the database key, the account names and
  // passwords and the derived settings key. An unlock loads them again.
  void lock();
  // Makes a new data.db under a new key with the schema and the "General"
  // category. An empty file is made under a temporary name, the key is saved
  // with the settings, the store is built and committed there, and only then
  // is it renamed into place and opened: a process killed at any moment leaves
  // either no data.db (the next start makes one) or a complete one whose key
  // the settings hold. Leaves no data.db behind when the key cannot be saved
  // or the schema cannot be built; the database key is then restored when it
  // was not saved. Throws DatabaseError ("Database already connected") while
  // the store is open, std::system_error when a file cannot be created or
  // renamed, SettingsFileError when the key cannot be saved, and lets engine
  // errors of the schema through.
  void createDatabase();

  // Starts a new data folder under `password` and loads its settings, so
  // that openStore(FirstShow) makes the store. Nothing is ever under another
  // password on the way: the settings file appears whole, sealed under
  // `password`. A folder that an earlier start left without a store (its
  // settings open with `password`, or with the default password and hold no
  // key) is taken up, so a start killed at any moment is finished by the next.
  // Throws SettingsFileError when the settings file is damaged or cannot be
  // written.
  [[nodiscard]] NewDataFolderStart startNewDataFolder(std::string_view password);

  // Where a new store is built before it is renamed into place.
  std::string newDatabasePath() const;

private:
  void wipeSecrets();
  void replaceDatabaseKey(std::string key);
  bool confirmNewStore() const;
  bool takeUpUnfinishedStart(std::string_view password);
  bool holdsNoStore() const;
  void buildDatabase(bool replacingEmptyStore, Notices& notices);
  void buildDatabaseTelling(bool replacingEmptyStore, Notices& notices);
  bool finishInterruptedCreation(Notices& notices);
  void checkOpenedStore(Notices& notices);
  void removeLeftoverFiles() const;

  std::filesystem::path m_dataFolder;
  SettingsFile m_settingsFile;
  Settings m_settings;
  SecretString m_databaseKey;
  SecretString m_programPassword;
  int m_unmatchedUnlocks = 0;
  bool m_locked = false;
  ContactStore m_store;
  messaging::WorkerCensus m_workerCensus;
};

}  // namespace tolvane
