/*
 * Runs SQL on a single encrypted connection and lends out rows through one shared result set.
 * Query and Execute first empty that result set, then take the statement from the cache or prepare
 * it, bind the arguments, and either step to the first row or run to the end. The emptying has to
 * come first: it resets the statement, which SQLite requires before new values are bound, and it
 * drops a pointer into the cache. Transactions keep their nesting depth on the connection and
 * remember its id, so one that outlives its connection does nothing to the next.
 */
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>

#include "common/secure.h"
#include "common/user_interface.h"
#include "settings/settings_store.h"

namespace tolvane {

namespace detail {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A compiled statement with its own copy of the text, used as the cache key and in error reports.
// The column names are copied at preparation, so name lookups need no engine call.
struct PreparedStatement {
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> handle;
  std::string sql;
  std::vector<std::string> columns;
};

}  // namespace detail

namespace {

using detail::PreparedStatement;

constexpr const char* kNotConnected = "Query cannot be done since you are not connected with a database";
// Statements are few and fixed (values are bound, never pasted), so the cache
// stays small; the cap only guards against a caller that builds SQL freely.
constexpr std::size_t kMaxCachedStatements = 256;

void ShowPlain(const std::string& text) { ui().showMessage(MessageKind::Plain, text); }

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// Lets the cache be searched with a string_view directly, without building a std::string for each
// lookup.
struct TransparentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct Connection {
  // Declared first so that it is closed last, after every statement is finalized.
  std::unique_ptr<sqlite3, ConnectionCloser> db;
  // The result set keeps a raw pointer to one of these while rows are read, so a statement may be
  // dropped only after the result set has been cleared.
  std::unordered_map<std::string, std::unique_ptr<PreparedStatement>, TransparentHash, std::equal_to<>> statements;
  std::uint64_t id = 0;
  // 0 means no transaction, 1 a plain BEGIN, and each higher number one more savepoint inside it.
  int transactionDepth = 0;
};

std::optional<Connection> gConnection;
TResultSet gResultSet;  // after gConnection: it lets go of its rows before the statements go
// Incremented before use, so the first connection gets 1 and 0 stays free to mean "no connection"
// in ScopedTransaction.
std::uint64_t gLastConnectionId = 0;

// Must be called right after the failing call: the message belongs to the connection, and a later
// engine call may replace it.
[[noreturn]] void ThrowEngineError(sqlite3* db, std::string_view sql) {
  throw DatabaseError(sqlite3_errmsg(db), std::string(sql));
}

// Decides whether the text after the first statement is harmless filler. A comment does not count
// as blank, so "SELECT 1; -- x" is refused by Prepare.
bool OnlyBlanks(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

std::int32_t ToInt32(sqlite3_int64 value, std::string_view sql) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    throw DatabaseError("integer " + std::to_string(value) + " does not fit in 32 bits", std::string(sql));
  }
  return static_cast<std::int32_t>(value);
}

// Finds the statement by its exact text or compiles it. It enters the cache after every check has
// passed, so a text that fails is compiled and reported anew each time. The reference stays good
// until the cache is emptied, here or by a disconnect.
PreparedStatement& Prepare(Connection& connection, std::string_view sql) {
  if (auto found = connection.statements.find(sql); found != connection.statements.end()) return *found->second;

  sqlite3* db = connection.db.get();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw DatabaseError("statement too long", "");
  }
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail);
  if (rc != SQLITE_OK) ThrowEngineError(db, sql);
  auto statement = std::make_unique<PreparedStatement>();
  statement->handle.reset(raw);
  statement->sql = std::string(sql);
  // SQLite reports success with a null handle when the text holds nothing but blanks or comments.
  if (raw == nullptr) throw DatabaseError("empty statement", statement->sql);
  // The engine would silently skip whatever follows the first statement.
  std::string rest(tail, sql.data() + sql.size());
  if (!OnlyBlanks(rest.c_str())) throw DatabaseError("only one statement may be run at a time", statement->sql);
  int columns = sqlite3_column_count(raw);
  for (int i = 0; i < columns; ++i) statement->columns.emplace_back(sqlite3_column_name(raw, i));

  // A full cache is emptied whole rather than entry by entry: the 257th different text leaves
  // itself as the sole entry. This relies on the callers having cleared the result set, which
  // could otherwise point at a dropped statement.
  if (connection.statements.size() >= kMaxCachedStatements) connection.statements.clear();
  return *connection.statements.emplace(statement->sql, std::move(statement)).first->second;
}

// The count must match exactly because a reset keeps old bindings: a cached statement given too
// few values would run with those of its previous use. A numbered parameter used twice counts
// once, so a text with ?1 and ?2 takes two values however often they appear.
void Bind(sqlite3* db, const PreparedStatement& statement, SqlArgs args) {
  sqlite3_stmt* handle = statement.handle.get();
  int expected = sqlite3_bind_parameter_count(handle);
  if (static_cast<std::size_t>(expected) != args.size()) {
    throw DatabaseError(
        "statement takes " + std::to_string(expected) + " parameters, " + std::to_string(args.size()) + " given",
        statement.sql);
  }
  int index = 1;
  for (const SqlArg& arg : args) {
    int rc = SQLITE_OK;
    if (const auto* text = std::get_if<std::string_view>(&arg)) {
      // A null pointer would bind NULL; an empty text stays an empty text.
      const char* data = text->data() != nullptr ? text->data() : "";
      // SQLITE_TRANSIENT makes the engine copy the text. Query's rows are stepped after the call
      // has returned, when the caller's characters may be gone.
      rc = sqlite3_bind_text64(handle, index, data, text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_int(handle, index, std::get<std::int32_t>(arg));
    }
    if (rc != SQLITE_OK) ThrowEngineError(db, statement.sql);
    ++index;
  }
}

// The statement for `sql` with `args` bound, ready to step. The rows of the
// previous statement must have been let go of first.
PreparedStatement& Fresh(Connection& connection, std::string_view sql, SqlArgs args) {
  PreparedStatement& statement = Prepare(connection, sql);
  Bind(connection.db.get(), statement, args);
  return statement;
}

// Steps until the statement is done and discards any rows. It is reset on both ways out, ready for
// the next Bind; on failure the message is copied first, since the reset may change it.
void RunToEnd(Connection& connection, const PreparedStatement& statement) {
  sqlite3_stmt* handle = statement.handle.get();
  int rc;
  while ((rc = sqlite3_step(handle)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    std::string message = sqlite3_errmsg(connection.db.get());
    sqlite3_reset(handle);
    throw DatabaseError(message, statement.sql);
  }
  sqlite3_reset(handle);
}

// Runs the key statement. The statement text is built in one buffer of ours,
// which is wiped whatever happens; the engine's own working copies of it are
// beyond our reach, which is one more reason core dumps are off.
void ApplyKey(sqlite3* db) {
  // A key read from a damaged settings file may hold bytes the statement
  // cannot carry; the engine's complaint would quote the key.
  for (unsigned char c : DatabaseKey) {
    if (c < 0x20 || c == 0x7F) throw DatabaseError("The database key is damaged", "PRAGMA key");
  }
  // Quotes are counted so that the reserved size is exact and the string never reallocates, which
  // would leave an unwiped piece of the key in freed memory. A key of 5 characters with one quote
  // needs 14 + 5 + 1 = 20.
  std::size_t quotes = 0;
  for (char c : DatabaseKey) quotes += c == '\'' ? 1 : 0;
  std::string statement;
  statement.reserve(std::string_view("PRAGMA key='';").size() + DatabaseKey.size() + quotes);
  WipeOnExit wipe(statement);
  statement += "PRAGMA key='";
  // A quote inside an SQL text literal is written twice; a single one would end the literal early.
  for (char c : DatabaseKey) {
    statement += c;
    if (c == '\'') statement += '\'';
  }
  statement += "';";

  const char* context = "PRAGMA key";  // never the statement itself
  sqlite3_stmt* raw = nullptr;
  // Prepared directly and not through Prepare, which would keep the key in the statement cache and
  // in its error reports.
  if (sqlite3_prepare_v2(db, statement.data(), static_cast<int>(statement.size()), &raw, nullptr) != SQLITE_OK) {
    ThrowEngineError(db, context);
  }
  std::unique_ptr<sqlite3_stmt, detail::StatementFinalizer> handle(raw);
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) ThrowEngineError(db, context);
}

// An engine without the cipher accepts the key statement and ignores it, and
// would then write contacts in the clear.
void RequireCipher(sqlite3* db) {
  constexpr const char* sql = "PRAGMA cipher_version;";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) ThrowEngineError(db, sql);
  std::unique_ptr<sqlite3_stmt, detail::StatementFinalizer> handle(raw);
  int rc = sqlite3_step(raw);
  if (rc == SQLITE_ROW && sqlite3_column_bytes(raw, 0) > 0) return;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) ThrowEngineError(db, sql);
  throw DatabaseError("The database engine cannot encrypt (it is not SQLCipher); the database was not opened", sql);
}

// Opens, keys and checks the connection, in that order, since the key has to be set before
// anything reads the file. Without SQLITE_OPEN_CREATE a missing file is an error instead of a new
// empty database.
Connection OpenConnection(const std::string& fileName) {
  Connection connection;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(fileName.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // Taken over before the result is checked, because SQLite usually hands back a handle even when
  // opening fails, and it must still be closed.
  connection.db.reset(raw);
  if (rc != SQLITE_OK) {
    if (raw == nullptr) throw DatabaseError(sqlite3_errstr(rc), "");
    ThrowEngineError(raw, "");
  }
  ApplyKey(raw);
  RequireCipher(raw);
  connection.id = ++gLastConnectionId;
  return connection;
}

}  // namespace

// ---------------------------------------------------------------------------

TResultSet::~TResultSet() { Clear(); }

// Returns to the empty state and frees the copied rows. Once the rows were read ahead, Step has
// already reset the statement at its end, so no second reset is needed. It must run while the
// statement still exists.
void TResultSet::Clear() noexcept {
  if (source_ != nullptr && !readAhead_) sqlite3_reset(source_->handle.get());
  for (auto& row : ahead_) {
    for (sqlite3_value* value : row) sqlite3_value_free(value);
  }
  ahead_.clear();
  aheadPosition_ = 0;
  readAhead_ = false;
  source_ = nullptr;
  atEnd_ = true;
  rowsPassed_ = 0;
}

void TResultSet::Start(const detail::PreparedStatement* source) {
  Clear();
  source_ = source;
  // Set before stepping, because Step only ever changes it to true: a query without rows is at its
  // end at once.
  atEnd_ = false;
  Step();
}

// Moves the engine to the next row. An error ends the rows just as the last row does, so a later
// read throws "no current row" instead of touching a reset statement.
void TResultSet::Step() {
  sqlite3_stmt* handle = source_->handle.get();
  int rc = sqlite3_step(handle);
  if (rc == SQLITE_ROW) return;
  atEnd_ = true;
  if (rc == SQLITE_DONE) {
    sqlite3_reset(handle);  // lets go of the read lock at once
    return;
  }
  std::string message = sqlite3_errmsg(sqlite3_db_handle(handle));
  sqlite3_reset(handle);
  throw DatabaseError(message, source_->sql);
}

void TResultSet::Next() {
  // Moving past the end changes nothing, so rowsPassed_ stops at the number of rows.
  if (atEnd_) return;
  ++rowsPassed_;
  if (readAhead_) {
    ++aheadPosition_;
    atEnd_ = aheadPosition_ >= ahead_.size();
  } else {
    Step();
  }
}

// Copies the current row and those after it, then lets the cursor walk the copies from the same
// row. With 5 rows and 2 passed, ahead_ holds 3 and the sum is 2 - 0 + 3 = 5; after one more Next
// it is 3 - 1 + 3 = 5.
int TResultSet::RowCount() {
  if (!readAhead_ && source_ != nullptr) {
    sqlite3_stmt* handle = source_->handle.get();
    int columns = ColumnCount();
    while (!atEnd_) {
      std::vector<sqlite3_value*>& row = ahead_.emplace_back();
      for (int i = 0; i < columns; ++i) {
        // The engine's column values last only until the next step, so each needs a copy of its
        // own, freed in Clear.
        sqlite3_value* copy = sqlite3_value_dup(sqlite3_column_value(handle, i));
        if (copy == nullptr) throw std::bad_alloc();
        row.push_back(copy);
      }
      Step();
    }
    readAhead_ = true;
    aheadPosition_ = 0;
    atEnd_ = ahead_.empty();
  }
  return rowsPassed_ - static_cast<int>(aheadPosition_) + static_cast<int>(ahead_.size());
}

int TResultSet::ColumnCount() const { return source_ == nullptr ? 0 : static_cast<int>(source_->columns.size()); }

int TResultSet::ColumnIndex(std::string_view name) const {
  if (source_ == nullptr) return -1;
  const auto& columns = source_->columns;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // The comparison ignores ASCII case and covers just name.size() characters, so the lengths
    // must also agree; otherwise "id" would match a column "id_old".
    if (sqlite3_strnicmp(columns[i].c_str(), name.data(), static_cast<int>(name.size())) == 0 &&
        columns[i].size() == name.size()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int TResultSet::RequireColumn(std::string_view name) const {
  int index = ColumnIndex(name);
  if (index < 0) throw DatabaseError("no such column: " + std::string(name), source_ ? source_->sql : "");
  return index;
}

// The value belongs to the engine or to ahead_ and lasts until the cursor moves or the result set
// is cleared. The end check comes first because atEnd_ is also true without a statement, so
// source_ can be used below it.
sqlite3_value* TResultSet::Value(int column) const {
  if (atEnd_) throw DatabaseError("no current row", source_ ? source_->sql : "");
  if (column < 0 || column >= ColumnCount()) {
    throw DatabaseError("no column at position " + std::to_string(column), source_->sql);
  }
  if (readAhead_) return ahead_[aheadPosition_][static_cast<std::size_t>(column)];
  return sqlite3_column_value(source_->handle.get(), column);
}

std::string TResultSet::AsText(int column) const {
  sqlite3_value* value = Value(column);
  // The text first, then its length: asking for the text may convert the value.
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

std::int32_t TResultSet::AsInt(int column) const { return ToInt32(sqlite3_value_int64(Value(column)), source_->sql); }

// ---------------------------------------------------------------------------

void TSqliteDB::Connect(const std::string& fileName) {
  if (gConnection) {
    ShowPlain("Database already connected");
    return;
  }
  std::error_code ignored;
  // With an error code passed in, a check that itself fails does not throw and counts as not
  // found.
  if (!std::filesystem::exists(fileName, ignored)) {
    ShowPlain("Database not found");
    return;
  }
  try {
    // OpenConnection finishes before the emplace begins, so any failure in it leaves gConnection
    // empty.
    gConnection.emplace(OpenConnection(fileName));
  } catch (const std::exception& error) {
    ShowPlain(error.what());
  }
}

void TSqliteDB::Disconnect() {
  if (!gConnection) {
    ShowPlain("Database already disconnected");
    return;
  }
  // The result set points at a statement owned by the connection, so it has to let go before the
  // connection is destroyed.
  gResultSet.Clear();
  gConnection.reset();  // an open transaction is rolled back by the engine
}

bool TSqliteDB::IsConnected() { return gConnection.has_value(); }

// Each call returns the same object, so rows from an earlier call are gone even through a pointer
// the caller kept.
TResultSet* TSqliteDB::Query(std::string_view sql, SqlArgs args) {
  if (!gConnection) {
    ShowPlain(kNotConnected);
    return nullptr;
  }
  gResultSet.Clear();
  gResultSet.Start(&Fresh(*gConnection, sql, args));
  return &gResultSet;
}

std::int32_t TSqliteDB::Execute(std::string_view sql, SqlArgs args) {
  if (!gConnection) {
    ShowPlain(kNotConnected);
    return 0;
  }
  gResultSet.Clear();
  PreparedStatement& statement = Fresh(*gConnection, sql, args);
  RunToEnd(*gConnection, statement);
  return ToInt32(sqlite3_last_insert_rowid(gConnection->db.get()), sql);
}

// Runs transaction statements. The caller must have checked that a connection is open; unlike
// Query and Execute, this does not test for one.
void TSqliteDB::RunControl(const std::string& sql) {
  gResultSet.Clear();
  RunToEnd(*gConnection, Fresh(*gConnection, sql, {}));
}

// ---------------------------------------------------------------------------

namespace {

std::string SavepointName(int depth) { return "tolvane_savepoint_" + std::to_string(depth); }

}  // namespace

ScopedTransaction::ScopedTransaction() {
  if (!gConnection) return;
  int depth = gConnection->transactionDepth + 1;
  // BEGIN IMMEDIATE takes the write lock now, so a scope that reads first cannot find the lock
  // taken when it comes to write. A scope opened inside another gets depth 2 and runs SAVEPOINT
  // tolvane_savepoint_2.
  TSqliteDB::RunControl(depth == 1 ? std::string("BEGIN IMMEDIATE;") : "SAVEPOINT " + SavepointName(depth) + ";");
  // Recorded after the statement has succeeded; if it throws, the depth is unchanged and no
  // destructor runs for this object.
  gConnection->transactionDepth = depth;
  depth_ = depth;
  connection_ = gConnection->id;
}

void ScopedTransaction::Commit() {
  if (finished_ || connection_ == 0 || !gConnection || gConnection->id != connection_) return;
  TSqliteDB::RunControl(depth_ == 1 ? std::string("COMMIT;") : "RELEASE " + SavepointName(depth_) + ";");
  // Set after the statement, so that when COMMIT throws the destructor still rolls back.
  finished_ = true;
  gConnection->transactionDepth = depth_ - 1;
}

ScopedTransaction::~ScopedTransaction() {
  // A disconnect in between has already rolled everything back.
  if (finished_ || connection_ == 0 || !gConnection || gConnection->id != connection_) return;
  // Lowered before the rollback, which may throw, so the depth is right for the next scope either
  // way. Scopes must end in the reverse of their opening order for this to hold.
  gConnection->transactionDepth = depth_ - 1;
  try {
    if (depth_ == 1) {
      TSqliteDB::RunControl("ROLLBACK;");
    } else {
      // Back to the savepoint, then drop it; the outer transaction goes on.
      TSqliteDB::RunControl("ROLLBACK TO " + SavepointName(depth_) + ";");
      TSqliteDB::RunControl("RELEASE " + SavepointName(depth_) + ";");
    }
  } catch (const DatabaseError&) {
    // The engine may already have rolled back on its own (a full disk, for one).
  }
}

}  // namespace tolvane
