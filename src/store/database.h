#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The engine's handle types stay opaque to everyone but database.cpp.
struct sqlite3_value;

namespace tolvane {

namespace detail {
struct PreparedStatement;
}

// An error of the database engine. what() is the engine's own message, taken
// at the failing call ("file is not a database", "no such table: contact");
// sql() is the statement that failed. Bound values and the key are never part
// of either.
class DatabaseError : public std::runtime_error {
public:
  DatabaseError(const std::string& message, std::string sql) : std::runtime_error(message), m_sql(std::move(sql)) {}
  const std::string& sql() const { return m_sql; }

private:
  std::string m_sql;
};

// A statement was asked of a database that is not connected.
class NotConnectedError : public DatabaseError {
public:
  explicit NotConnectedError(std::string sql)
      : DatabaseError("Query cannot be done since you are not connected with a database", std::move(sql)) {}
};

// One statement parameter: a text or a 32-bit integer. A text refers to the
// caller's characters for the duration of the call that takes it.
using SqlArg = std::variant<std::string_view, std::int32_t>;
using SqlArgs = std::initializer_list<SqlArg>;

// The rows of one query, owned by whoever asked for them: the query's
// statement is theirs until the rows go, and other statements may run
// meanwhile. A disconnect ends the rows not yet read (NotConnectedError).
class ResultSet {
public:
  ~ResultSet();
  ResultSet(ResultSet&& other) noexcept;
  ResultSet& operator=(ResultSet&& other) noexcept;
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;

  bool atEnd() const { return m_atEnd; }
  void next();
  // Number of rows the query returns in all, wherever the cursor is. The rows
  // not yet visited are read ahead to count them.
  int rowCount();

  int columnCount() const;
  // Position of the first column with that name, or -1.
  int columnIndex(std::string_view name) const;

  // NULL reads as the empty text and as 0. A column name that the query does
  // not return, a read past the last row, or an integer beyond 32 bits throws
  // DatabaseError.
  std::string asText(int column) const;
  std::string asText(std::string_view column) const { return asText(requireColumn(column)); }
  // The same text without a copy, valid until the cursor moves.
  std::string_view asTextView(int column) const;
  std::int32_t asInt(int column) const;
  std::int32_t asInt(std::string_view column) const { return asInt(requireColumn(column)); }

private:
  friend class Database;
  // Takes the statement, bound and not yet stepped, and steps to its first row.
  explicit ResultSet(std::shared_ptr<detail::PreparedStatement> source);
  void release() noexcept;
  void step();
  int requireColumn(std::string_view name) const;
  sqlite3_value* valueAt(int column) const;

  std::shared_ptr<detail::PreparedStatement> m_source;
  bool m_atEnd = true;
  int m_rowsPassed = 0;
  // Rows read ahead by rowCount(); once filled, the cursor walks these.
  bool m_readAhead = false;
  std::vector<std::vector<sqlite3_value*>> m_ahead;
  std::size_t m_aheadPosition = 0;
};

// An encrypted database connection. Every statement runs on the thread that
// owns it. Prepared statements are kept and reused while connected.
class Database {
public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens `fileName` (which must exist) with `key`. Throws DatabaseError
  // ("Database already connected", "Database not found" or the engine's own
  // text) and then leaves the connection as it was.
  void connect(const std::string& fileName, std::string_view key);
  // Closes the connection; nothing happens when none is open.
  void disconnect();
  bool isConnected() const;
  // A ScopedTransaction of this connection is open.
  bool inTransaction() const;

  // Runs a statement that returns rows; the result is positioned on the
  // first row. Both throw NotConnectedError when not connected.
  [[nodiscard]] ResultSet query(std::string_view sql, SqlArgs args = {});
  // Runs a statement that returns no rows and returns the connection's last
  // inserted row id (that of an earlier insert when this one inserted none).
  // Committed on return unless a ScopedTransaction is open.
  std::int32_t execute(std::string_view sql, SqlArgs args = {});

  // The open connection; known to database.cpp only.
  struct Connection;

private:
  friend class ScopedTransaction;
  void runControl(const std::string& sql);

  std::unique_ptr<Connection> m_connection;
  std::uint64_t m_lastConnectionId = 0;
};

// Groups the statements of its scope: they take effect together when commit()
// is called, and not at all if the scope is left without it (an exception on
// the way, for one). Nested scopes are savepoints inside the outer one. Without
// a connection it does nothing.
class ScopedTransaction {
public:
  explicit ScopedTransaction(Database& database);
  ~ScopedTransaction();
  ScopedTransaction(const ScopedTransaction&) = delete;
  ScopedTransaction& operator=(const ScopedTransaction&) = delete;

  void commit();

private:
  bool belongsToOpenConnection() const;

  Database& m_database;
  std::uint64_t m_connection = 0;  // which connection it belongs to; 0 for none
  int m_depth = 0;
  bool m_finished = false;
};

}  // namespace tolvane
