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

namespace tolvane {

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
      m_programPassword(build::DefaultProgramPassword) {}

Session::~Session() {
  if (m_store.isConnected()) m_store.database().disconnect();
  wipe(m_databaseKey);
  wipe(m_programPassword);
  wipe(m_settings.smsUserName);
  wipe(m_settings.smsPassword);
  wipe(m_settings.smtpUserName);
  wipe(m_settings.smtpPassword);
}

std::string Session::settingsPath() const { return m_settingsFile.path(); }

std::string Session::databasePath() const { return (m_dataFolder / kDatabaseFileName).string(); }

void Session::setProgramPassword(const std::string& password) {
  wipe(m_programPassword);
  m_programPassword = password;
}

void Session::setDatabaseKey(const std::string& key) { replaceDatabaseKey(key); }

void Session::replaceDatabaseKey(std::string key) {
  wipe(m_databaseKey);
  m_databaseKey = std::move(key);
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

bool Session::checkProgramPassword(const std::string& password) const { return m_settingsFile.checkPassword(password); }

void Session::loadSettings(const std::string& password) { m_settingsFile.load(password, m_settings, m_databaseKey); }

bool Session::saveSettings(const std::string& password) {
  return m_settingsFile.save(password, m_settings, m_databaseKey);
}

bool Session::changeProgramPassword(const std::string& oldPassword, const std::string& newPassword) {
  return m_settingsFile.changePassword(oldPassword, newPassword);
}

void Session::createDatabase() {
  // Truncating the file of an open connection would destroy the store in use.
  if (m_store.isConnected()) {
    ui().showMessage(MessageKind::Plain, "Database already connected");
    return;
  }
  createEmptyFile(databasePath());

  std::string previousKey = m_databaseKey;
  WipeOnExit wipePrevious(previousKey);
  bool saved = false;
  try {
    replaceDatabaseKey(generateDatabaseKey());
    saved = saveSettings(m_programPassword);
  } catch (...) {
    replaceDatabaseKey(previousKey);
    removeFile(databasePath());
    throw;
  }
  if (!saved) {
    // A store whose key is not saved could never be opened again.
    replaceDatabaseKey(previousKey);
    removeFile(databasePath());
    return;
  }

  m_store.database().connect(databasePath(), m_databaseKey);
  if (!m_store.isConnected()) {
    removeFile(databasePath());  // still empty; the next start makes it again
    return;
  }
  try {
    m_store.buildSchema();
  } catch (...) {
    m_store.database().disconnect();
    removeFile(databasePath());
    throw;
  }
}

bool Session::openStore(StoreOpening opening) {
  if (opening == StoreOpening::FirstShow) {
    std::error_code ignored;
    if (std::filesystem::exists(databasePath(), ignored) || !confirmNewStore()) {
      m_store.database().connect(databasePath(), m_databaseKey);
    } else {
      createDatabase();
    }
  } else if (!m_store.isConnected()) {
    m_store.database().connect(databasePath(), m_databaseKey);
  }
  if (!m_store.isConnected()) {
    ui().showMessage(MessageKind::Information, "DB not connected");
    return false;
  }
  return true;
}

void Session::closeStore() {
  if (m_store.isConnected()) m_store.database().disconnect();
}

}  // namespace tolvane
