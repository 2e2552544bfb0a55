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
void CreateEmptyFile(const char* path) {
  // Exclusive: a file (or a link) that appeared since the check for a missing
  // store is never truncated or followed.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), std::string("Cannot create ") + path);
  ::close(fd);
}

void RemoveFile(const char* path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void ReplaceDatabaseKey(std::string key) {
  Wipe(DatabaseKey);
  DatabaseKey = std::move(key);
  Wipe(key);
}

// All six statements or none: a half-built store would open and then fail at
// every read.
void BuildSchema() {
  ScopedTransaction transaction;
  for (const char* statement : kSchema) TSqliteDB::Execute(statement);
  transaction.Commit();
}

// A missing data.db is made at the first start. When the settings already
// hold the key of a store, that store was made before and is only missing
// now (moved, on a drive not mounted yet): a new store would replace its key
// for good, so the user decides.
bool ConfirmNewStore() {
  if (DatabaseKey.empty()) return true;
  return ui().askYesNo("Tolvane", kMissingStoreQuestion);
}

}  // namespace

namespace TAuxuliary {

std::string GenerateDatabaseKey() {
  // 248 = 4 * 62: bytes from 248 up are dropped so that every character is
  // equally likely.
  constexpr unsigned kAccepted = 4 * kKeyAlphabet.size();
  std::string key;
  key.reserve(kKeyLength);
  unsigned char random[64];
  while (key.size() < kKeyLength) {
    if (RAND_bytes(random, sizeof random) != 1) {
      Wipe(random, sizeof random);
      Wipe(key);
      throw std::runtime_error("The random number generator failed");
    }
    for (unsigned char byte : random) {
      if (byte >= kAccepted) continue;
      key += kKeyAlphabet[byte % kKeyAlphabet.size()];
      if (key.size() == kKeyLength) break;
    }
  }
  Wipe(random, sizeof random);
  return key;
}

void CreateDatabase() {
  // Truncating the file of an open connection would destroy the store in use.
  if (TSqliteDB::IsConnected()) {
    ui().showMessage(MessageKind::Plain, "Database already connected");
    return;
  }
  CreateEmptyFile(kDatabaseFileName);

  std::string previousKey = DatabaseKey;
  WipeOnExit wipePrevious(previousKey);
  bool saved = false;
  try {
    ReplaceDatabaseKey(GenerateDatabaseKey());
    saved = SaveSettings(CurrentProgramPassword);
  } catch (...) {
    ReplaceDatabaseKey(previousKey);
    RemoveFile(kDatabaseFileName);
    throw;
  }
  if (!saved) {
    // A store whose key is not saved could never be opened again.
    ReplaceDatabaseKey(previousKey);
    RemoveFile(kDatabaseFileName);
    return;
  }

  TSqliteDB::Connect(kDatabaseFileName);
  if (!TSqliteDB::IsConnected()) {
    RemoveFile(kDatabaseFileName);  // still empty; the next start makes it again
    return;
  }
  try {
    BuildSchema();
  } catch (...) {
    TSqliteDB::Disconnect();
    RemoveFile(kDatabaseFileName);
    throw;
  }
}

bool OpenStore(StoreOpening opening) {
  if (opening == StoreOpening::FirstShow) {
    std::error_code ignored;
    if (std::filesystem::exists(kDatabaseFileName, ignored) || !ConfirmNewStore()) {
      TSqliteDB::Connect(kDatabaseFileName);
    } else {
      CreateDatabase();
    }
  } else if (!TSqliteDB::IsConnected()) {
    TSqliteDB::Connect(kDatabaseFileName);
  }
  if (!TSqliteDB::IsConnected()) {
    ui().showMessage(MessageKind::Information, "DB not connected");
    return false;
  }
  return true;
}

void CloseStore() {
  if (TSqliteDB::IsConnected()) TSqliteDB::Disconnect();
}

}  // namespace TAuxuliary
}  // namespace tolvane
