#pragma once

// A second connection to a store file, used the plainest way the engine
// allows: the baseline the benchmarks measure the program's own code against.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/secure.h"
#include "settings/settings_store.h"

namespace tolvane::bench {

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

}  // namespace tolvane::bench
