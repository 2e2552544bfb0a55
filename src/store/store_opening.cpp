#include "store/store_opening.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/secure.h"
#include "common/user_interface.h"
#include "settings/settings_store.h"
#include "store/sqlite_db.h"

namespace tolvane {

namespace {

constexpr std::size_t kKeyLength = 120;
constexpr std::string_view kKeyAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The statements that make a store; the engine keeps the CREATE texts as written.
constexpr const char* kSchema[] = {
    "CREATE TABLE contact ( id INTEGER  NOT NULL, name VARCHAR(255), surname VARCHAR(255), nickname VARCHAR(255), "
    "telephone VARCHAR(40), mobiletelephone VARCHAR(40), address VARCHAR(255), city VARCHAR(255), stateprovince "
    "VARCHAR(255), country VARCHAR(255), zip VARCHAR(12), email VARCHAR(255), webpage VARCHAR(255), comments VARCHAR, "
    "PRIMARY KEY(id)); ",
    "CREATE TABLE category ( id INTEGER  NOT NULL, name VARCHAR(255)  NOT NULL, PRIMARY KEY(id)); ",
    "CREATE TABLE contact_has_category ( contact_id INTEGER  NOT NULL, category_id INTEGER  NOT NULL, "
    "PRIMARY KEY(contact_id, category_id), FOREIGN KEY(contact_id) REFERENCES contact(id) ON DELETE NO ACTION ON "
    "UPDATE NO ACTION, FOREIGN KEY(category_id) REFERENCES category(id) ON DELETE NO ACTION ON UPDATE NO ACTION); ",
    "CREATE INDEX contact_has_category_FKIndex1 ON contact_has_category (contact_id); ",
    "CREATE INDEX contact_has_category_FKIndex2 ON contact_has_category (category_id); ",
    "INSERT INTO category VALUES(NULL, 'General'); ",
};

// Owner-only: the file is encrypted, but nobody else has reason to read it.
void createEmptyFile(const char* path) {
  // Exclusive: a file (or a link) that appeared since the check for a missing
  // store is never truncated or followed.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), std::string("Cannot create ") + path);
  ::close(fd);
}

void removeFile(const char* path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void replaceDatabaseKey(std::string key) {
  wipe(DatabaseKey);
  DatabaseKey = std::move(key);
  wipe(key);
}

// All six statements or none: a half-built store would open and then fail at
// every read.
void buildSchema() {
  ScopedTransaction transaction;
  for (const char* statement : kSchema) Database::execute(statement);
  transaction.commit();
}

// A missing data.db is made at the first start. When the settings already
// hold the key of a store, that store was made before and is only missing
// now (moved, on a drive not mounted yet): a new store would replace its key
// for good, so the user decides.
bool confirmNewStore() {
  if (DatabaseKey.empty()) return true;
  return ui().askYesNo("Tolvane", kMissingStoreQuestion);
}

}  // namespace

namespace TAuxuliary {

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

void createDatabase() {
  // Truncating the file of an open connection would destroy the store in use.
  if (Database::isConnected()) {
    ui().showMessage(MessageKind::Plain, "Database already connected");
    return;
  }
  createEmptyFile(kDatabaseFileName);

  std::string previousKey = DatabaseKey;
  WipeOnExit wipePrevious(previousKey);
  bool saved = false;
  try {
    replaceDatabaseKey(generateDatabaseKey());
    saved = saveSettings(CurrentProgramPassword);
  } catch (...) {
    replaceDatabaseKey(previousKey);
    removeFile(kDatabaseFileName);
    throw;
  }
  if (!saved) {
    // A store whose key is not saved could never be opened again.
    replaceDatabaseKey(previousKey);
    removeFile(kDatabaseFileName);
    return;
  }

  Database::connect(kDatabaseFileName);
  if (!Database::isConnected()) {
    removeFile(kDatabaseFileName);  // still empty; the next start makes it again
    return;
  }
  try {
    buildSchema();
  } catch (...) {
    Database::disconnect();
    removeFile(kDatabaseFileName);
    throw;
  }
}

bool openStore(StoreOpening opening) {
  if (opening == StoreOpening::FirstShow) {
    std::error_code ignored;
    if (std::filesystem::exists(kDatabaseFileName, ignored) || !confirmNewStore()) {
      Database::connect(kDatabaseFileName);
    } else {
      createDatabase();
    }
  } else if (!Database::isConnected()) {
    Database::connect(kDatabaseFileName);
  }
  if (!Database::isConnected()) {
    ui().showMessage(MessageKind::Information, "DB not connected");
    return false;
  }
  return true;
}

void closeStore() {
  if (Database::isConnected()) Database::disconnect();
}

}  // namespace TAuxuliary
}  // namespace tolvane
