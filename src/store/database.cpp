#include "store/database.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/case_fold.h"
#include "common/contacts_sort.h"
#include "common/secure.h"
#include "store/contact_search.h"

namespace tolvane {

namespace detail {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

struct PreparedStatement {
  // Null once its connection is closed.
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> handle;
  std::string sql;
  std::vector<std::string> columns;
  // Its rows are held by a ResultSet.
  bool busy = false;
};

}  // namespace detail

namespace {

using detail::PreparedStatement;

// Statements are few and fixed (values are bound, never pasted), so the cache
// stays small; the cap only guards against a caller that builds SQL freely.
constexpr std::size_t kMaxCachedStatements = 256;

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

struct TransparentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

struct Database::Connection {
  // Every statement, the ones whose rows are still held included, is
  // finalized before the connection closes.
  ~Connection() {
    for (auto& entry : statements) entry.second->handle.reset();
    for (const std::weak_ptr<PreparedStatement>& held : others) {
      if (const std::shared_ptr<PreparedStatement> statement = held.lock()) statement->handle.reset();
    }
  }

  // Declared first so that it is closed last, after every statement is finalized.
  std::unique_ptr<sqlite3, ConnectionCloser> db;
  std::unordered_map<std::string, std::shared_ptr<PreparedStatement>, TransparentHash, std::equal_to<>> statements;
  // Statements outside the cache: made while the cached one of the same text
  // was busy, or dropped from the cache while busy.
  std::vector<std::weak_ptr<PreparedStatement>> others;
  std::uint64_t id = 0;
  int transactionDepth = 0;
};

namespace {

using Connection = Database::Connection;

// The engine's own text, and for a damaged file also what became of it, as
// the other refusals of a store say it.
DatabaseError engineError(sqlite3* db, std::string_view sql) {
  std::string message = sqlite3_errmsg(db);
  if ((sqlite3_extended_errcode(db) & 0xFF) == SQLITE_CORRUPT) {
    const char* file = sqlite3_db_filename(db, "main");
    message = "The contact database " + std::filesystem::path(file != nullptr ? file : "").filename().string() +
              " is damaged (" + message + "). It was left as it is.";
  }
  return DatabaseError(message, std::string(sql));
}

[[noreturn]] void throwEngineError(sqlite3* db, std::string_view sql) { throw engineError(db, sql); }

bool onlyBlanks(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

std::int32_t toInt32(sqlite3_int64 value, std::string_view sql) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    throw DatabaseError("integer " + std::to_string(value) + " does not fit in 32 bits", std::string(sql));
  }
  return static_cast<std::int32_t>(value);
}

std::shared_ptr<PreparedStatement> compile(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw DatabaseError("statement too long", "");
  }
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail);
  if (rc != SQLITE_OK) throwEngineError(db, sql);
  auto statement = std::make_shared<PreparedStatement>();
  statement->handle.reset(raw);
  statement->sql = std::string(sql);
  if (raw == nullptr) throw DatabaseError("empty statement", statement->sql);
  // The engine would silently skip whatever follows the first statement.
  std::string rest(tail, sql.data() + sql.size());
  if (!onlyBlanks(rest.c_str())) throw DatabaseError("only one statement may be run at a time", statement->sql);
  int columns = sqlite3_column_count(raw);
  for (int i = 0; i < columns; ++i) statement->columns.emplace_back(sqlite3_column_name(raw, i));
  return statement;
}

// Keeps a statement outside the cache known to the connection, which
// finalizes it on closing if its rows are still held then.
void keepOutside(Connection& connection, const std::shared_ptr<PreparedStatement>& statement) {
  std::erase_if(connection.others, [](const std::weak_ptr<PreparedStatement>& held) { return held.expired(); });
  connection.others.push_back(statement);
}

void dropCache(Connection& connection) {
  for (auto& entry : connection.statements) {
    if (entry.second->busy) keepOutside(connection, entry.second);
  }
  connection.statements.clear();
}

// A statement for `sql` that no ResultSet holds: the cached one, or a new one.
std::shared_ptr<PreparedStatement> prepare(Connection& connection, std::string_view sql) {
  if (auto found = connection.statements.find(sql); found != connection.statements.end()) {
    if (!found->second->busy) return found->second;
    std::shared_ptr<PreparedStatement> another = compile(connection.db.get(), sql);
    keepOutside(connection, another);
    return another;
  }
  std::shared_ptr<PreparedStatement> statement = compile(connection.db.get(), sql);
  if (connection.statements.size() >= kMaxCachedStatements) dropCache(connection);
  connection.statements.emplace(statement->sql, statement);
  return statement;
}

// `copy` is false only where the statement has run to its end before the
// caller's texts go: the engine then reads them where they are.
void bindArgs(sqlite3* db, const PreparedStatement& statement, SqlArgs args, bool copy) {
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
      rc = sqlite3_bind_text64(handle, index, data, text->size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_int(handle, index, std::get<std::int32_t>(arg));
    }
    if (rc != SQLITE_OK) throwEngineError(db, statement.sql);
    ++index;
  }
}

// The statement for `sql` with `args` bound, ready to step.
std::shared_ptr<PreparedStatement> fresh(Connection& connection, std::string_view sql, SqlArgs args, bool copy = true) {
  std::shared_ptr<PreparedStatement> statement = prepare(connection, sql);
  bindArgs(connection.db.get(), *statement, args, copy);
  return statement;
}

void runToEnd(Connection& connection, const PreparedStatement& statement) {
  sqlite3_stmt* handle = statement.handle.get();
  int rc;
  while ((rc = sqlite3_step(handle)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    DatabaseError error = engineError(connection.db.get(), statement.sql);
    sqlite3_reset(handle);
    throw error;
  }
  sqlite3_reset(handle);
}

// Runs the key statement. The statement text is built in one buffer of ours,
// which is wiped whatever happens; the engine's own working copies of it are
// beyond our reach, which is one more reason core dumps are off.
void applyKey(sqlite3* db, std::string_view key) {
  // A key read from a damaged settings file may hold bytes the statement
  // cannot carry; the engine's complaint would quote the key.
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7F) throw DatabaseError("The database key is damaged", "PRAGMA key");
  }
  std::size_t quotes = 0;
  for (char c : key) quotes += c == '\'' ? 1 : 0;
  std::string statement;
  statement.reserve(std::string_view("PRAGMA key='';").size() + key.size() + quotes);
  WipeOnExit wipe(statement);
  statement += "PRAGMA key='";
  for (char c : key) {
    statement += c;
    if (c == '\'') statement += '\'';
  }
  statement += "';";

  const char* context = "PRAGMA key";  // never the statement itself
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, statement.data(), static_cast<int>(statement.size()), &raw, nullptr) != SQLITE_OK) {
    throwEngineError(db, context);
  }
  std::unique_ptr<sqlite3_stmt, detail::StatementFinalizer> handle(raw);
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throwEngineError(db, context);
}

// An engine without the cipher accepts the key statement and ignores it, and
// would then write contacts in the clear.
void requireCipher(sqlite3* db) {
  constexpr const char* kSql = "PRAGMA cipher_version;";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kSql, -1, &raw, nullptr) != SQLITE_OK) throwEngineError(db, kSql);
  std::unique_ptr<sqlite3_stmt, detail::StatementFinalizer> handle(raw);
  int rc = sqlite3_step(raw);
  if (rc == SQLITE_ROW && sqlite3_column_bytes(raw, 0) > 0) return;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throwEngineError(db, kSql);
  throw DatabaseError("The database engine cannot encrypt (it is not SQLCipher); the database was not opened", kSql);
}

// casefold(text): the text with every letter case-folded and its accents
// removed, for searches that ignore letter case and accents beyond what LIKE
// folds by itself (the ASCII letters).
void foldCaseFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  if (text == nullptr) {
    sqlite3_result_null(context);
    return;
  }
  // One buffer per connection thread: the search calls this once per row.
  thread_local std::string folded;
  folded.clear();
  appendFoldedCase(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))), folded);
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// contact_matches(text, phoneFields, field, ...): whether any of the fields
// holds the search text, by SearchPattern; bit i of phoneFields marks the
// i-th field a phone number. The pattern is made once per statement.
void contactMatchesFunction(sqlite3_context* context, int count, sqlite3_value** arguments) {
  auto* pattern = static_cast<SearchPattern*>(sqlite3_get_auxdata(context, 0));
  std::optional<SearchPattern> once;
  if (pattern == nullptr) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const std::string_view text(bytes == nullptr ? "" : bytes,
                                static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])));
    sqlite3_set_auxdata(context, 0, new SearchPattern(text),
                        [](void* data) { delete static_cast<SearchPattern*>(data); });
    pattern = static_cast<SearchPattern*>(sqlite3_get_auxdata(context, 0));
    // The engine lets go of it at once when it cannot keep it: this row then
    // has a pattern of its own.
    if (pattern == nullptr) pattern = &once.emplace(text);
  }
  const sqlite3_int64 phoneFields = sqlite3_value_int64(arguments[1]);
  for (int i = 2; i < count; ++i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[i]));
    if (text == nullptr) continue;
    const std::string_view field(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[i])));
    const bool phone = ((phoneFields >> (i - 2)) & 1) != 0;
    if (phone ? pattern->matchesPhone(field) : pattern->matches(field)) {
      sqlite3_result_int(context, 1);
      return;
    }
  }
  sqlite3_result_int(context, 0);
}

// COLLATE contact_text: the order of the contacts lists, so that what the
// store sorts comes out as the lists sort it.
int contactTextCollation(void*, int leftSize, const void* left, int rightSize, const void* right) {
  return compareContactTexts(std::string_view(static_cast<const char*>(left), static_cast<std::size_t>(leftSize)),
                             std::string_view(static_cast<const char*>(right), static_cast<std::size_t>(rightSize)),
                             true);
}

void registerFunctions(sqlite3* db) {
  if (sqlite3_create_function_v2(db, "casefold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 &foldCaseFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throwEngineError(db, "casefold");
  }
  if (sqlite3_create_function_v2(db, "contact_matches", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                 nullptr, &contactMatchesFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throwEngineError(db, "contact_matches");
  }
  if (sqlite3_create_collation_v2(db, "contact_text", SQLITE_UTF8, nullptr, &contactTextCollation, nullptr) !=
      SQLITE_OK) {
    throwEngineError(db, "contact_text");
  }
}

// The engine's memory: every block is wiped when it is freed or moved, so
// that a closed store (a lock) leaves no page or value of a contact behind.
// The engine's own wiping does the same but also pins every block in memory
// with two system calls, which made a large import four times slower; the
// keys it holds are pinned by it anyway.
// The system's memory functions, which these wrap.
sqlite3_mem_methods& systemMemory() {
  static sqlite3_mem_methods system{};
  return system;
}

void* engineMalloc(int size) { return systemMemory().xMalloc(size); }

void engineFree(void* block) {
  const sqlite3_mem_methods& system = systemMemory();
  wipe(block, static_cast<std::size_t>(system.xSize(block)));
  system.xFree(block);
}

void* engineRealloc(void* block, int size) {
  const sqlite3_mem_methods& system = systemMemory();
  const int held = system.xSize(block);
  if (size <= held) return block;
  void* moved = system.xMalloc(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, static_cast<std::size_t>(held));
  engineFree(block);
  return moved;
}

int engineSize(void* block) { return systemMemory().xSize(block); }
int engineRoundup(int size) { return systemMemory().xRoundup(size); }
int engineInit(void* data) { return systemMemory().xInit(data); }
void engineShutdown(void* data) { systemMemory().xShutdown(data); }

// Once, before the engine starts: it takes its memory functions only then.
bool installWipingEngineMemory() {
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &systemMemory()) != SQLITE_OK) return false;
  static const sqlite3_mem_methods wiping = {engineMalloc,  engineFree, engineRealloc,  engineSize,
                                             engineRoundup, engineInit, engineShutdown, nullptr};
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &wiping) == SQLITE_OK;
}

std::unique_ptr<Connection> openConnection(const std::string& fileName, std::string_view key, std::uint64_t id) {
  auto connection = std::make_unique<Connection>();
  static const bool wipingMemory = installWipingEngineMemory();
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(fileName.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  connection->db.reset(raw);
  if (rc != SQLITE_OK) {
    if (raw == nullptr) throw DatabaseError(sqlite3_errstr(rc), "");
    throwEngineError(raw, "");
  }
  applyKey(raw, key);
  requireCipher(raw);
  // The engine's own log lines would reach the terminal beside the messages
  // that already say what went wrong. Its log settings are taken once the
  // key has made it a cipher's connection, and read no page.
  sqlite3_exec(raw, "PRAGMA cipher_log_level = NONE", nullptr, nullptr, nullptr);
  // Where the engine had started before its memory could be made to wipe
  // itself, its own (slower) wiping does it.
  if (!wipingMemory &&
      sqlite3_exec(raw, "PRAGMA cipher_memory_security = ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
    throwEngineError(raw, "PRAGMA cipher_memory_security = ON");
  }
  registerFunctions(raw);
  connection->id = id;
  return connection;
}

}  // namespace

// ---------------------------------------------------------------------------

ResultSet::ResultSet(std::shared_ptr<detail::PreparedStatement> source) : m_source(std::move(source)) {
  m_source->busy = true;
  m_atEnd = false;
  try {
    step();
  } catch (...) {
    release();
    throw;
  }
}

ResultSet::~ResultSet() { release(); }

ResultSet::ResultSet(ResultSet&& other) noexcept
    : m_source(std::move(other.m_source)),
      m_atEnd(std::exchange(other.m_atEnd, true)),
      m_rowsPassed(std::exchange(other.m_rowsPassed, 0)),
      m_readAhead(std::exchange(other.m_readAhead, false)),
      m_ahead(std::move(other.m_ahead)),
      m_aheadPosition(std::exchange(other.m_aheadPosition, 0)) {
  other.m_ahead.clear();
}

ResultSet& ResultSet::operator=(ResultSet&& other) noexcept {
  if (this != &other) {
    release();
    m_source = std::move(other.m_source);
    m_atEnd = std::exchange(other.m_atEnd, true);
    m_rowsPassed = std::exchange(other.m_rowsPassed, 0);
    m_readAhead = std::exchange(other.m_readAhead, false);
    m_ahead = std::move(other.m_ahead);
    other.m_ahead.clear();
    m_aheadPosition = std::exchange(other.m_aheadPosition, 0);
  }
  return *this;
}

void ResultSet::release() noexcept {
  if (m_source != nullptr) {
    if (m_source->handle != nullptr && !m_readAhead) sqlite3_reset(m_source->handle.get());
    m_source->busy = false;
  }
  for (auto& row : m_ahead) {
    for (sqlite3_value* value : row) sqlite3_value_free(value);
  }
  m_ahead.clear();
  m_aheadPosition = 0;
  m_readAhead = false;
  m_source.reset();
  m_atEnd = true;
  m_rowsPassed = 0;
}

void ResultSet::step() {
  sqlite3_stmt* handle = m_source->handle.get();
  if (handle == nullptr) {
    m_atEnd = true;
    throw NotConnectedError(m_source->sql);
  }
  int rc = sqlite3_step(handle);
  if (rc == SQLITE_ROW) return;
  m_atEnd = true;
  if (rc == SQLITE_DONE) {
    sqlite3_reset(handle);  // lets go of the read lock at once
    return;
  }
  DatabaseError error = engineError(sqlite3_db_handle(handle), m_source->sql);
  sqlite3_reset(handle);
  throw error;
}

void ResultSet::next() {
  if (m_atEnd) return;
  ++m_rowsPassed;
  if (m_readAhead) {
    ++m_aheadPosition;
    m_atEnd = m_aheadPosition >= m_ahead.size();
  } else {
    step();
  }
}

int ResultSet::rowCount() {
  if (!m_readAhead && m_source != nullptr) {
    sqlite3_stmt* handle = m_source->handle.get();
    if (handle == nullptr && !m_atEnd) throw NotConnectedError(m_source->sql);
    int columns = columnCount();
    while (!m_atEnd) {
      std::vector<sqlite3_value*>& row = m_ahead.emplace_back();
      for (int i = 0; i < columns; ++i) {
        sqlite3_value* copy = sqlite3_value_dup(sqlite3_column_value(handle, i));
        if (copy == nullptr) throw std::bad_alloc();
        row.push_back(copy);
      }
      step();
    }
    m_readAhead = true;
    m_aheadPosition = 0;
    m_atEnd = m_ahead.empty();
  }
  return m_rowsPassed - static_cast<int>(m_aheadPosition) + static_cast<int>(m_ahead.size());
}

int ResultSet::columnCount() const { return m_source == nullptr ? 0 : static_cast<int>(m_source->columns.size()); }

int ResultSet::columnIndex(std::string_view name) const {
  if (m_source == nullptr) return -1;
  const auto& columns = m_source->columns;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (sqlite3_strnicmp(columns[i].c_str(), name.data(), static_cast<int>(name.size())) == 0 &&
        columns[i].size() == name.size()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int ResultSet::requireColumn(std::string_view name) const {
  int index = columnIndex(name);
  if (index < 0) throw DatabaseError("no such column: " + std::string(name), m_source ? m_source->sql : "");
  return index;
}

sqlite3_value* ResultSet::valueAt(int column) const {
  if (m_atEnd) throw DatabaseError("no current row", m_source ? m_source->sql : "");
  if (column < 0 || column >= columnCount()) {
    throw DatabaseError("no column at position " + std::to_string(column), m_source->sql);
  }
  if (m_readAhead) return m_ahead[m_aheadPosition][static_cast<std::size_t>(column)];
  if (m_source->handle == nullptr) throw NotConnectedError(m_source->sql);
  return sqlite3_column_value(m_source->handle.get(), column);
}

std::string ResultSet::asText(int column) const {
  sqlite3_value* value = valueAt(column);
  // The text first, then its length: asking for the text may convert the value.
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

std::string_view ResultSet::asTextView(int column) const {
  sqlite3_value* value = valueAt(column);
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

std::int32_t ResultSet::asInt(int column) const { return toInt32(sqlite3_value_int64(valueAt(column)), m_source->sql); }

// ---------------------------------------------------------------------------

Database::Database() = default;

Database::~Database() = default;

void Database::connect(const std::string& fileName, std::string_view key) {
  if (m_connection) throw DatabaseError("Database already connected", "");
  std::error_code ignored;
  if (!std::filesystem::exists(fileName, ignored)) throw DatabaseError("Database not found", "");
  m_connection = openConnection(fileName, key, ++m_lastConnectionId);
}

void Database::disconnect() {
  if (!m_connection) return;
  m_connection.reset();  // an open transaction is rolled back by the engine
}

bool Database::isConnected() const { return m_connection != nullptr; }

bool Database::inTransaction() const { return m_connection != nullptr && m_connection->transactionDepth > 0; }

ResultSet Database::query(std::string_view sql, SqlArgs args) {
  if (!m_connection) throw NotConnectedError(std::string(sql));
  return ResultSet(fresh(*m_connection, sql, args));
}

std::int32_t Database::execute(std::string_view sql, SqlArgs args) {
  if (!m_connection) throw NotConnectedError(std::string(sql));
  // Run to its end here, while the arguments are alive: no copies of them.
  const std::shared_ptr<PreparedStatement> statement = fresh(*m_connection, sql, args, false);
  runToEnd(*m_connection, *statement);
  return toInt32(sqlite3_last_insert_rowid(m_connection->db.get()), sql);
}

void Database::runControl(const std::string& sql) { runToEnd(*m_connection, *fresh(*m_connection, sql, {})); }

// ---------------------------------------------------------------------------

namespace {

std::string savepointName(int depth) { return "tolvane_savepoint_" + std::to_string(depth); }

}  // namespace

ScopedTransaction::ScopedTransaction(Database& database) : m_database(database) {
  Database::Connection* connection = m_database.m_connection.get();
  if (connection == nullptr) return;
  int depth = connection->transactionDepth + 1;
  m_database.runControl(depth == 1 ? std::string("BEGIN IMMEDIATE;") : "SAVEPOINT " + savepointName(depth) + ";");
  connection->transactionDepth = depth;
  m_depth = depth;
  m_connection = connection->id;
}

// A disconnect in between has already rolled everything back.
bool ScopedTransaction::belongsToOpenConnection() const {
  const Database::Connection* connection = m_database.m_connection.get();
  return m_connection != 0 && connection != nullptr && connection->id == m_connection;
}

void ScopedTransaction::commit() {
  if (m_finished || !belongsToOpenConnection()) return;
  m_database.runControl(m_depth == 1 ? std::string("COMMIT;") : "RELEASE " + savepointName(m_depth) + ";");
  m_finished = true;
  m_database.m_connection->transactionDepth = m_depth - 1;
}

ScopedTransaction::~ScopedTransaction() {
  if (m_finished || !belongsToOpenConnection()) return;
  m_database.m_connection->transactionDepth = m_depth - 1;
  try {
    if (m_depth == 1) {
      m_database.runControl("ROLLBACK;");
    } else {
      // Back to the savepoint, then drop it; the outer transaction goes on.
      m_database.runControl("ROLLBACK TO " + savepointName(m_depth) + ";");
      m_database.runControl("RELEASE " + savepointName(m_depth) + ";");
    }
  } catch (const DatabaseError&) {
    // The engine may already have rolled back on its own (a full disk, for one).
  }
}

}  // namespace tolvane
