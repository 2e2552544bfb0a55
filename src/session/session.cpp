#include "session/session.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "build_settings.h"
#include "common/secure.h"
#include "common/user_interface.h"
#include "messaging/send_records.h"
#include "sync/sync_tables.h"

namespace tolvane {

namespace {

// A connection that fails leaves the store closed, and its error to be told.
void connectStore(Database& database, const std::string& fileName, std::string_view key, Notices& notices) {
  try {
    database.connect(fileName, key);
  } catch (const DatabaseError& error) {
    notices.push_back({MessageKind::Plain, error.what()});
  }
}

}  // namespace

namespace {

constexpr std::size_t kKeyLength = 120;
constexpr std::string_view kKeyAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Owner-only: the file is encrypted, but nobody else has reason to read it.
void createEmptyFile(const std::string& path) {
  // Exclusive: a file (or a link) that appeared since the check for a missing
  // store is never truncated or followed.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create " + path);
  ::close(fd);
}

void removeFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The store file and the journal the engine keeps beside it during a write.
void removeDatabaseFiles(const std::string& path) {
  removeFile(path + "-journal");
  removeFile(path);
}

void syncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Renames the complete store into place. Only an empty store the user chose
// to replace is replaced; any other data.db that appeared meanwhile is kept.
void moveIntoPlace(const std::string& from, const std::string& to, bool replace) {
  int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), replace ? 0 : RENAME_NOREPLACE);
  if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a hard link never replaces either.
    rc = ::link(from.c_str(), to.c_str());
    if (rc == 0) ::unlink(from.c_str());
  }
  if (rc != 0) throw std::system_error(errno, std::generic_category(), "Cannot move the new store to " + to);
  syncFolderOf(to);
}

}  // namespace

std::string generateDatabaseKey() {
  // 248 = 4 * 62: bytes from 248 up are dropped so that every character is
  // equally likely.
  constexpr unsigned kAccepted = 4 * kKeyAlphabet.size();
  std::string key;
  key.reserve(kKeyLength);
  unsigned char random[64];
  while (key.size() < kKeyLength) {
    if (RAND_bytes(random, sizeof random) != 1) {
      wipe(random, sizeof random);
      wipe(key);
      throw std::runtime_error("The random number generator failed");
    }
    for (unsigned char byte : random) {
      if (byte >= kAccepted) continue;
      key += kKeyAlphabet[byte % kKeyAlphabet.size()];
      if (key.size() == kKeyLength) break;
    }
  }
  wipe(random, sizeof random);
  return key;
}

Session::Session(std::filesystem::path dataFolder, KeyCost newFileCost)
    : m_dataFolder(std::move(dataFolder)),
      m_settingsFile((m_dataFolder / kSettingsFileName).string(), newFileCost),
      m_programPassword(build::DefaultProgramPassword) {
  removeLeftoverFiles();
}

// Temporary files of a settings save that a crash interrupted: complete ones
// hold the database key, perhaps under a password the user has since changed.
void Session::removeLeftoverFiles() const {
  const std::string prefix = std::string(kSettingsFileName) + ".tmp-";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(m_dataFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || !entry.is_regular_file(error)) continue;
    std::error_code ignored;
    std::filesystem::remove(entry.path(), ignored);
  }
}

Session::~Session() {
  if (m_store.isConnected()) m_store.database().disconnect();
  wipeSecrets();
}

void Session::wipeSecrets() {
  wipe(m_databaseKey);
  wipe(m_programPassword);
  wipe(m_settings.smsUserName);
  wipe(m_settings.smsPassword);
  wipe(m_settings.smtpUserName);
  wipe(m_settings.smtpPassword);
  wipe(m_settings.carddavPassword);
  m_settingsFile.forgetDerivedKey();
}

void Session::lock() {
  closeStore();
  wipeSecrets();
  m_locked = true;
}

std::string Session::settingsPath() const { return m_settingsFile.path(); }

std::string Session::databasePath() const { return (m_dataFolder / kDatabaseFileName).string(); }

void Session::setProgramPassword(std::string_view password) { m_programPassword = password; }

void Session::setDatabaseKey(std::string_view key) { m_databaseKey = key; }

void Session::replaceDatabaseKey(std::string key) {
  m_databaseKey = key;
  wipe(key);
}

// A missing data.db is made at the first start. When the settings already
// hold the key of a store, that store was made before and is only missing
// now (moved, on a drive not mounted yet): a new store would replace its key
// for good, so the user decides.
bool Session::confirmNewStore() const {
  if (m_databaseKey.empty()) return true;
  return ui().askYesNo("Tolvane", kMissingStoreQuestion);
}

bool Session::checkProgramPassword(std::string_view password) const { return m_settingsFile.checkPassword(password); }

PasswordCheck Session::tryUnlockPassword(std::string_view password) {
  constexpr int kTriesBeforeDamageIsLikely = 3;
  const PasswordCheck check = m_settingsFile.examinePassword(password);
  if (check != PasswordCheck::NoMatch) {
    if (check == PasswordCheck::Fits) m_unmatchedUnlocks = 0;
    return check;
  }
  return ++m_unmatchedUnlocks >= kTriesBeforeDamageIsLikely ? PasswordCheck::MaybeDamaged : PasswordCheck::NoMatch;
}

void Session::loadSettings(std::string_view password) {
  m_settingsFile.load(password, m_settings, m_databaseKey);
  m_locked = false;
}

bool Session::saveSettings(std::string_view password) {
  if (m_locked) return false;
  m_settingsFile.save(password, m_settings, m_databaseKey);
  return true;
}

void Session::changeProgramPassword(std::string_view oldPassword, std::string_view newPassword) {
  m_settingsFile.changePassword(oldPassword, newPassword);
}

std::string Session::newDatabasePath() const { return databasePath() + ".new"; }

// No store is in use: none was ever made (the settings hold no key), or its
// creation was stopped before the rename, which the next start finishes.
bool Session::holdsNoStore() const {
  std::error_code ignored;
  return m_databaseKey.empty() || std::filesystem::exists(newDatabasePath(), ignored);
}

NewDataFolderStart Session::startNewDataFolder(std::string_view password) {
  std::error_code ignored;
  if (std::filesystem::symlink_status(databasePath(), ignored).type() != std::filesystem::file_type::not_found) {
    return NewDataFolderStart::HoldsData;
  }
  const bool hadSettings =
      std::filesystem::symlink_status(settingsPath(), ignored).type() != std::filesystem::file_type::not_found;
  if (!hadSettings) {
    m_settingsFile.writeInitial(password);
  } else if (!takeUpUnfinishedStart(password)) {
    wipeSecrets();
    return NewDataFolderStart::HoldsData;
  }
  setProgramPassword(password);
  loadSettings(password);
  return hadSettings ? NewDataFolderStart::TakenUp : NewDataFolderStart::Made;
}

// A settings file without a store: the same start stopped on the way (it
// opens with `password`), or a first start of the window stopped before its
// store was made (the default password, no key). Anything else may be the
// settings of a store that was moved away, and stays as it is.
bool Session::takeUpUnfinishedStart(std::string_view password) {
  if (m_settingsFile.checkPassword(password)) {
    loadSettings(password);
    return holdsNoStore();
  }
  const std::string defaultPassword(build::DefaultProgramPassword);
  if (!m_settingsFile.checkPassword(defaultPassword)) return false;
  loadSettings(defaultPassword);
  if (!holdsNoStore()) return false;
  changeProgramPassword(defaultPassword, password);
  return true;
}

void Session::createDatabase() {
  // Truncating the file of an open connection would destroy the store in use.
  if (m_store.isConnected()) throw DatabaseError("Database already connected", "");
  Notices notices;
  buildDatabase(false, notices);
  // Only a connection that failed leaves a notice here.
  if (!notices.empty()) throw DatabaseError(notices.front().text, "");
}

// A key that cannot be saved is told; the store is then not made.
void Session::buildDatabaseTelling(bool replacingEmptyStore, Notices& notices) {
  try {
    buildDatabase(replacingEmptyStore, notices);
  } catch (const SettingsFileError& error) {
    notices.push_back({MessageKind::Error, error.what()});
  }
}

void Session::buildDatabase(bool replacingEmptyStore, Notices& notices) {
  const std::string building = newDatabasePath();
  std::error_code ignored;
  if (!replacingEmptyStore &&
      std::filesystem::symlink_status(databasePath(), ignored).type() != std::filesystem::file_type::not_found) {
    // Only ever made where nothing is: a store (or a link) that appeared since
    // the check for a missing one is kept, and no key is replaced for nothing.
    throw std::system_error(EEXIST, std::generic_category(), "Cannot create " + databasePath());
  }
  removeDatabaseFiles(building);  // what an earlier, interrupted creation left
  // Made before the key is saved: the sign, should the process be killed on
  // the way, that no store was in use yet (finishInterruptedCreation).
  createEmptyFile(building);

  const SecretString previousKey = m_databaseKey;
  bool saved = false;
  try {
    replaceDatabaseKey(generateDatabaseKey());
    saved = saveSettings(m_programPassword);
  } catch (...) {
    m_databaseKey = previousKey;
    removeDatabaseFiles(building);
    throw;
  }
  if (!saved) {
    // A store whose key is not saved could never be opened again.
    m_databaseKey = previousKey;
    removeDatabaseFiles(building);
    return;
  }

  connectStore(m_store.database(), building, m_databaseKey, notices);
  if (!m_store.isConnected()) {
    removeDatabaseFiles(building);  // the next start makes it again
    return;
  }
  try {
    m_store.buildSchema();
  } catch (...) {
    m_store.database().disconnect();
    removeDatabaseFiles(building);
    throw;
  }
  m_store.database().disconnect();
  moveIntoPlace(building, databasePath(), replacingEmptyStore);
  connectStore(m_store.database(), databasePath(), m_databaseKey, notices);
}

// A creation was killed on the way when its file is still under the
// temporary name: no store was in use yet. Once complete, it is the store the
// saved key opens, and only its rename is left to do; otherwise it is made
// again, as on a first start. Returns whether data.db is now in place.
bool Session::finishInterruptedCreation(Notices& notices) {
  const std::string building = newDatabasePath();
  bool complete = false;
  if (!m_databaseKey.empty()) {
    connectStore(m_store.database(), building, m_databaseKey, notices);
    if (m_store.isConnected()) {
      try {
        complete = m_store.readSchemaState() == SchemaState::Complete;
      } catch (const DatabaseError&) {
        complete = false;
      }
      m_store.database().disconnect();
    }
  }
  if (!complete) {
    removeDatabaseFiles(building);
    return false;
  }
  moveIntoPlace(building, databasePath(), false);
  return true;
}

// Reads the schema of the store just opened; a store that cannot serve is
// closed again, its file untouched unless the user has it replaced.
void Session::checkOpenedStore(Notices& notices) {
  SchemaState state = SchemaState::Complete;
  try {
    state = m_store.readSchemaState();
  } catch (const DatabaseError& error) {
    m_store.database().disconnect();
    std::string text =
        "The contact database (data.db) cannot be opened: it was not made with the key that the settings hold, or "
        "it is not a Tolvane database, or it is damaged (";
    text += error.what();
    text += "). It was left as it is.";
    notices.push_back({MessageKind::Information, std::move(text)});
    return;
  }
  if (state == SchemaState::Complete) return;
  const std::optional<SchemaGap> gap = state == SchemaState::Incomplete ? m_store.findSchemaGap() : std::nullopt;
  m_store.database().disconnect();
  if (state == SchemaState::Incomplete) {
    notices.push_back({MessageKind::Information, incompleteStoreMessage(gap.value_or(SchemaGap{"contact", {}}))});
    return;
  }
  if (ui().askYesNo("Tolvane", kEmptyStoreQuestion)) buildDatabaseTelling(true, notices);
}

StoreOpened Session::openStore(StoreOpening opening) {
  StoreOpened opened;
  Notices& notices = opened.notices;
  const bool wasConnected = m_store.isConnected();
  if (opening == StoreOpening::FirstShow) {
    std::error_code ignored;
    // The same connection is reached from two states, kept in the order they are checked.
    // NOLINTNEXTLINE(bugprone-branch-clone)
    if (std::filesystem::exists(databasePath(), ignored)) {
      connectStore(m_store.database(), databasePath(), m_databaseKey, notices);
    } else if (std::filesystem::exists(newDatabasePath(), ignored)) {
      if (finishInterruptedCreation(notices)) {
        connectStore(m_store.database(), databasePath(), m_databaseKey, notices);
      } else if (m_store.isConnected()) {
        notices.push_back({MessageKind::Plain, "Database already connected"});
      } else {
        buildDatabaseTelling(false, notices);
      }
    } else if (!confirmNewStore()) {
      connectStore(m_store.database(), databasePath(), m_databaseKey, notices);
    } else if (m_store.isConnected()) {
      notices.push_back({MessageKind::Plain, "Database already connected"});
    } else {
      buildDatabaseTelling(false, notices);
    }
  } else if (!m_store.isConnected()) {
    connectStore(m_store.database(), databasePath(), m_databaseKey, notices);
  }
  if (m_store.isConnected() && !wasConnected) {
    checkOpenedStore(notices);
    if (m_store.isConnected()) ensureSyncTables(m_store.database());
    if (m_store.isConnected()) messaging::ensureSendTables(m_store.database());
  }
  opened.connected = m_store.isConnected();
  if (!opened.connected) notices.push_back({MessageKind::Information, "DB not connected"});
  return opened;
}

void Session::closeStore() {
  if (m_store.isConnected()) m_store.database().disconnect();
}

}  // namespace tolvane
