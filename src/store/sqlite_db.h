#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The engine's handle types stay opaque to everyone but sqlite_db.cpp.
struct sqlite3_value;

namespace tolvane {

namespace detail {
struct PreparedStatement;
}

// An error of the database engine. what() is the engine's own message, taken
// at the failing call ("file is not a database", "no such table: contact");
// Sql() is the statement that failed. Bound values and the key are never part
// of either.
class DatabaseError : public std::runtime_error {
public:
  DatabaseError(const std::string& message, std::string sql) : std::runtime_error(message), sql_(std::move(sql)) {}
  const std::string& Sql() const { return sql_; }

private:
  std::string sql_;
};

// One statement parameter: a text or a 32-bit integer. A text refers to the
// caller's characters for the duration of the call that takes it.
using SqlArg = std::variant<std::string_view, std::int32_t>;
using SqlArgs = std::initializer_list<SqlArg>;

// The rows of the last query. There is one of these for the whole program; it
// is emptied by the next TSqliteDB::Query or TSqliteDB::Execute, so a caller
// that needs a second statement reads every row it wants first.
class TResultSet {
public:
  TResultSet() = default;
  ~TResultSet();
  TResultSet(const TResultSet&) = delete;
  TResultSet& operator=(const TResultSet&) = delete;

  bool AtEnd() const { return atEnd_; }
  void Next();
  // Number of rows the query returns in all, wherever the cursor is. The rows
  // not yet visited are read ahead to count them.
  int RowCount();

  int ColumnCount() const;
  // Position of the first column with that name, or -1.
  int ColumnIndex(std::string_view name) const;

  // NULL reads as the empty text and as 0. A column name that the query does
  // not return, a read past the last row, or an integer beyond 32 bits throws
  // DatabaseError.
  std::string AsText(int column) const;
  std::string AsText(std::string_view column) const { return AsText(RequireColumn(column)); }
  std::int32_t AsInt(int column) const;
  std::int32_t AsInt(std::string_view column) const { return AsInt(RequireColumn(column)); }

private:
  friend class TSqliteDB;
  void Start(const detail::PreparedStatement* source);
  void Clear() noexcept;
  void Step();
  int RequireColumn(std::string_view name) const;
  sqlite3_value* Value(int column) const;

  const detail::PreparedStatement* source_ = nullptr;
  bool atEnd_ = true;
  int rowsPassed_ = 0;
  // Rows read ahead by RowCount(); once filled, the cursor walks these.
  bool readAhead_ = false;
  std::vector<std::vector<sqlite3_value*>> ahead_;
  std::size_t aheadPosition_ = 0;
};

// The program's one encrypted database connection. Every statement runs on the
// window thread. Prepared statements are kept and reused while connected.
class TSqliteDB {
public:
  TSqliteDB() = delete;

  // Opens `fileName` (which must exist) with DatabaseKey. Failures are shown,
  // not thrown, and leave the connection closed.
  static void Connect(const std::string& fileName);
  static void Disconnect();
  static bool IsConnected();

  // Runs a statement that returns rows; the result is positioned on the first
  // row. nullptr when not connected (after telling the user).
  static TResultSet* Query(std::string_view sql, SqlArgs args = {});
  // Runs a statement that returns no rows and returns the connection's last
  // inserted row id (that of an earlier insert when this one inserted none).
  // Committed on return unless a ScopedTransaction is open. Returns 0 when not
  // connected (after telling the user).
  static std::int32_t Execute(std::string_view sql, SqlArgs args = {});

private:
  friend class ScopedTransaction;
  static void RunControl(const std::string& sql);
};

// Groups the statements of its scope: they take effect together when Commit()
// is called, and not at all if the scope is left without it (an exception on
// the way, for one). Nested scopes are savepoints inside the outer one. Without
// a connection it does nothing.
class ScopedTransaction {
public:
  ScopedTransaction();
  ~ScopedTransaction();
  ScopedTransaction(const ScopedTransaction&) = delete;
  ScopedTransaction& operator=(const ScopedTransaction&) = delete;

  void Commit();

private:
  std::uint64_t connection_ = 0;  // which connection it belongs to; 0 for none
  int depth_ = 0;
  bool finished_ = false;
};

}  // namespace tolvane
