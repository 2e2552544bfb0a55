#pragma once

// What the store, CSV and main-window benchmarks need: a scratch store to measure on, and a second,
// bare connection to it as the baseline the program's own code is measured
// against.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/secure.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "store/database.h"

namespace tolvane::bench {

// A second connection to a store file, used the plainest way the engine allows.
class BareConnection {
public:
  // Opens `file` under `databaseKey` (generated keys hold no quote).
  BareConnection(const std::string& file, const std::string& databaseKey) {
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("open");
    std::string key = "PRAGMA key='" + databaseKey + "';";
    const int rc = sqlite3_exec(m_db, key.c_str(), nullptr, nullptr, nullptr);
    wipe(key);
    if (rc != SQLITE_OK) fail("key");
  }
  ~BareConnection() { sqlite3_close_v2(m_db); }
  BareConnection(const BareConnection&) = delete;
  BareConnection& operator=(const BareConnection&) = delete;

  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) fail(sql);
    return statement;
  }
  void run(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }
  [[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bare sqlite3 failed at %s: %s\n", what, sqlite3_errmsg(m_db));
    std::exit(1);
  }
  sqlite3* handle() const { return m_db; }

private:
  sqlite3* m_db = nullptr;
};

// A session with a new store in a temporary folder that is the working
// directory while the benchmark runs; removed again with this object.
class ScratchStore {
public:
  explicit ScratchStore(const char* name) : m_folder(makeFolder(name)), m_session(m_folder) {
    std::filesystem::current_path(m_folder);
    SettingsFile::writeInitial(m_session.settingsPath(), m_session.programPassword());
    m_session.createDatabase();
    if (!m_session.store().isConnected()) fail("cannot create the store");
  }
  ~ScratchStore() {
    m_session.closeStore();
    std::error_code ignored;
    std::filesystem::current_path(m_folder.parent_path(), ignored);
    std::filesystem::remove_all(m_folder, ignored);
  }
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;

  Session& session() { return m_session; }
  ContactStore& store() { return m_session.store(); }
  Database& database() { return m_session.store().database(); }

private:
  static std::filesystem::path makeFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary folder");
    return pattern;
  }
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
  }
  std::filesystem::path m_folder;
  Session m_session;
};

}  // namespace tolvane::bench
