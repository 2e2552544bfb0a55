#pragma once

// What both benchmarks need: a scratch store to measure on, and a second,
// bare connection to it as the baseline the program's own code is measured
// against.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/secure.h"
#include "settings/settings_store.h"
#include "store/sqlite_db.h"
#include "store/store_opening.h"

namespace tolvane::bench {

// A second connection to a store file, used the plainest way the engine allows.
class BareConnection {
public:
  // Opens `file` under DatabaseKey (generated keys hold no quote).
  explicit BareConnection(const char* file) {
    if (sqlite3_open_v2(file, &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fail("open");
    std::string key = "PRAGMA key='" + DatabaseKey + "';";
    const int rc = sqlite3_exec(db_, key.c_str(), nullptr, nullptr, nullptr);
    Wipe(key);
    if (rc != SQLITE_OK) Fail("key");
  }
  ~BareConnection() { sqlite3_close_v2(db_); }
  BareConnection(const BareConnection&) = delete;
  BareConnection& operator=(const BareConnection&) = delete;

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
    return statement;
  }
  void Run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
  [[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bare sqlite3 failed at %s: %s\n", what, sqlite3_errmsg(db_));
    std::exit(1);
  }
  sqlite3* Handle() const { return db_; }

private:
  sqlite3* db_ = nullptr;
};

// A new store in a temporary folder that is the working directory while the
// benchmark runs; removed again with this object.
class ScratchStore {
public:
  explicit ScratchStore(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    TAuxuliary::WriteInitialSettings(kSettingsFileName, CurrentProgramPassword);
    TAuxuliary::CreateDatabase();
    if (!TSqliteDB::IsConnected()) Fail("cannot create the store");
  }
  ~ScratchStore() {
    TAuxuliary::CloseStore();
    std::error_code ignored;
    std::filesystem::current_path(folder_.parent_path(), ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;

private:
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
  }
  std::filesystem::path folder_;
};

}  // namespace tolvane::bench
