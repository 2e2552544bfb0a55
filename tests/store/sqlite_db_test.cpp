/*
 * Exercises the encrypted database layer on real files: connecting, running statements, reading
 * rows and nesting transactions. The connection belongs to TSqliteDB as a whole, not to an object,
 * so the tests share it with the fixture, which has already connected and stored the category
 * General. Connect opens the file with the current DatabaseKey, so the key must be set before it.
 * Connection problems are recorded as messages in ui_, while failing statements throw
 * DatabaseError. Rows from Query can be read only until the next statement runs.
 */
#include "store/sqlite_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "settings/settings_store.h"
#include "store/store_opening.h"
#include "store_fixture.h"

namespace tolvane::test {
namespace {

// Query and Execute both report this same text.
constexpr const char* kNotConnected = "Query cannot be done since you are not connected with a database";

// Catches only DatabaseError, so any other exception still fails the test. The placeholder makes a
// call that did not throw show up as a plain text mismatch.
std::string CaughtMessage(const std::function<void()>& work) {
  try {
    work();
  } catch (const DatabaseError& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

using ConnectionTest = StoreTest;

TEST_F(ConnectionTest, SecondConnectIsRefusedAndFirstConnectionStaysUsable) {
  TSqliteDB::Connect(kDatabaseFileName);
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{{MessageKind::Plain, "Database already connected"}}));
  EXPECT_TRUE(TSqliteDB::IsConnected());
  // The refused call must not have closed or replaced the open connection, so it still reads the
  // data.
  EXPECT_EQ(SelectAll("SELECT name FROM category"), (Rows{{"General"}}));
}

TEST_F(ConnectionTest, SecondDisconnectIsReported) {
  TSqliteDB::Disconnect();
  EXPECT_FALSE(TSqliteDB::IsConnected());
  EXPECT_TRUE(ui_.messages.empty());
  TSqliteDB::Disconnect();
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{{MessageKind::Plain, "Database already disconnected"}}));
}

TEST_F(ConnectionTest, MissingFileIsNeitherOpenedNorCreated) {
  TSqliteDB::Disconnect();
  TSqliteDB::Connect("missing.db");
  EXPECT_FALSE(TSqliteDB::IsConnected());
  // SQLite can create a missing file when opening it, so the absence of the file is checked as
  // well as the message.
  EXPECT_FALSE(std::filesystem::exists("missing.db"));
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{{MessageKind::Plain, "Database not found"}}));
}

TEST_F(ConnectionTest, StatementsWithoutConnectionRunNothing) {
  TSqliteDB::Disconnect();
  // Without a connection the calls do not throw: Query gives a null pointer and Execute gives 0,
  // each with one message. Callers have to check the pointer before reading rows.
  EXPECT_EQ(TSqliteDB::Query("SELECT * FROM category"), nullptr);
  EXPECT_EQ(TSqliteDB::Execute("INSERT INTO category VALUES(NULL, ?)", {"x"}), 0);
  EXPECT_EQ(ui_.messages,
            (std::vector<RecordedMessage>{{MessageKind::Plain, kNotConnected}, {MessageKind::Plain, kNotConnected}}));
}

TEST_F(ConnectionTest, FileIsUnreadableWithAnotherKey) {
  TSqliteDB::Execute("INSERT INTO category VALUES(NULL, ?)", {"Zebulon Quixote"});
  // Kept because DatabaseKey is overwritten below and the file can be read again only with this
  // key.
  const std::string rightKey = DatabaseKey;
  TSqliteDB::Disconnect();

  const std::string bytes = ReadFileBytes(kDatabaseFileName);
  // An unencrypted SQLite file begins with this text, so its absence shows that the header is
  // encrypted too, not just the rows.
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find("Zebulon"), std::string::npos);
  EXPECT_EQ(bytes.find("General"), std::string::npos);

  // A wrong key is not noticed when connecting, only at the first read.
  DatabaseKey = TAuxuliary::GenerateDatabaseKey();
  TSqliteDB::Connect(kDatabaseFileName);
  EXPECT_TRUE(TSqliteDB::IsConnected());
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(CaughtMessage([] { TSqliteDB::Query("SELECT * FROM category"); }), "file is not a database");

  // Changing the key and connecting again opens the file with the new key.
  TSqliteDB::Disconnect();
  DatabaseKey = rightKey;
  TSqliteDB::Connect(kDatabaseFileName);
  // The failed read with the wrong key has not changed the file.
  EXPECT_EQ(SelectAll("SELECT name FROM category ORDER BY id"), (Rows{{"General"}, {"Zebulon Quixote"}}));
}

TEST_F(ConnectionTest, QuotesInTheKeyAreDoubled) {
  TSqliteDB::Disconnect();
  // Connect refuses a missing file, so an empty one is put there first; SQLite treats it as a new
  // database.
  WriteFileBytes("quoted.db", "");
  DatabaseKey = "it's a 'key'";
  TSqliteDB::Connect("quoted.db");
  ASSERT_TRUE(TSqliteDB::IsConnected()) << ::testing::PrintToString(ui_.texts());
  TSqliteDB::Execute("CREATE TABLE t (x)");
  TSqliteDB::Execute("INSERT INTO t VALUES('kept')");
  TSqliteDB::Disconnect();

  // Each key is what a quoting mistake would produce: "it" if the first quote ended the text, "its
  // a key" if quotes were dropped, and the last if the doubled quotes became part of the key. If
  // one of them opened the file, the stored key would not be the one given.
  for (const char* otherKey : {"it", "its a key", "it''s a ''key''"}) {
    SCOPED_TRACE(otherKey);
    DatabaseKey = otherKey;
    TSqliteDB::Connect("quoted.db");
    EXPECT_EQ(CaughtMessage([] { TSqliteDB::Query("SELECT x FROM t"); }), "file is not a database");
    TSqliteDB::Disconnect();
  }
  DatabaseKey = "it's a 'key'";
  TSqliteDB::Connect("quoted.db");
  EXPECT_EQ(SelectAll("SELECT x FROM t"), (Rows{{"kept"}}));
  EXPECT_TRUE(ui_.messages.empty()) << ::testing::PrintToString(ui_.texts());
}

TEST_F(ConnectionTest, AFileThatIsNoDatabaseFailsAtTheFirstRead) {
  TSqliteDB::Disconnect();
  // The content matters: an empty file would pass as a new database, while this one has bytes that
  // cannot be decrypted into a valid header.
  WriteFileBytes("text.db", std::string(8192, 'x'));
  TSqliteDB::Connect("text.db");
  EXPECT_TRUE(TSqliteDB::IsConnected());
  EXPECT_EQ(CaughtMessage([] { TSqliteDB::Execute("INSERT INTO t VALUES(1)"); }), "file is not a database");
}

TEST_F(ConnectionTest, AnEmptyKeyIsRefusedAtConnect) {
  // The engine would otherwise leave a new file unencrypted.
  TSqliteDB::Disconnect();
  WriteFileBytes("empty.db", "");
  DatabaseKey.clear();
  TSqliteDB::Connect("empty.db");
  EXPECT_FALSE(TSqliteDB::IsConnected());
  // Stops before messages[0] is read if nothing was recorded.
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].kind, MessageKind::Plain);
  EXPECT_NE(ui_.messages[0].text.find("PRAGMA key"), std::string::npos) << ui_.messages[0].text;
  // A failed connect can be tried again.
  DatabaseKey = "k";
  TSqliteDB::Connect("empty.db");
  EXPECT_TRUE(TSqliteDB::IsConnected());
}

TEST_F(ConnectionTest, ADamagedKeyIsRefusedWithoutQuotingIt) {
  // A key from a damaged settings file: the engine's complaint would quote it.
  TSqliteDB::Disconnect();
  WriteFileBytes("damaged.db", "");
  // The zero is added as a single char because a zero inside one literal would end the text there;
  // the string really holds "secretpart", the zero and "rest".
  DatabaseKey = std::string("secretpart") + '\0' + "rest";
  TSqliteDB::Connect("damaged.db");
  EXPECT_FALSE(TSqliteDB::IsConnected());
  ASSERT_EQ(ui_.messages.size(), 1u);
  // Compared as a whole, so no part of the key can have slipped into the message.
  EXPECT_EQ(ui_.messages[0], (RecordedMessage{MessageKind::Plain, "The database key is damaged"}));
}

using ExecuteTest = StoreTest;

// Execute returns the connection's last inserted row id, not a count of changed rows. The first
// DELETE and the UPDATE therefore still give 2, and the final DELETE gives 40 although the table
// is empty. A caller can use the result as a new id only directly after an INSERT.
TEST_F(ExecuteTest, ReturnsTheLastInsertedRowIdOfTheConnection) {
  struct Step {
    const char* sql;
    std::int32_t expected;
  };
  // A fresh connection has inserted nothing yet.
  TSqliteDB::Disconnect();
  // Reconnecting clears the id left by the fixture's own inserts, so the first step can expect 0.
  TSqliteDB::Connect(kDatabaseFileName);
  const std::vector<Step> steps = {
      {"CREATE TABLE t (id INTEGER PRIMARY KEY, x)", 0},
      {"INSERT INTO t VALUES(NULL, 'a')", 1},
      {"INSERT INTO t VALUES(NULL, 'b')", 2},
      {"DELETE FROM t WHERE id = 2", 2},
      {"INSERT INTO t VALUES(NULL, 'c')", 2},  // the id of a deleted last row is given again
      {"UPDATE t SET x = 'd' WHERE id = 1", 2},
      {"INSERT INTO t VALUES(40, 'e')", 40},
      {"CREATE INDEX t_x ON t (x)", 40},
      {"DELETE FROM t", 40},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.sql);
    EXPECT_EQ(TSqliteDB::Execute(step.sql), step.expected);
  }
}

TEST_F(ExecuteTest, EngineErrorsCarryTheEngineMessageAndTheStatementButNoValues) {
  try {
    TSqliteDB::Execute("INSERT INTO nosuch VALUES(?)", {"secret value"});
    FAIL() << "nothing thrown";
  } catch (const DatabaseError& error) {
    EXPECT_STREQ(error.what(), "no such table: nosuch");
    // The statement is reported with its placeholder, so the bound "secret value" does not reach
    // whoever shows or logs the error.
    EXPECT_EQ(error.Sql(), "INSERT INTO nosuch VALUES(?)");
  }
  // The connection is still usable after an error.
  EXPECT_EQ(SelectAll("SELECT name FROM category"), (Rows{{"General"}}));
}

TEST_F(ExecuteTest, MisusedStatementsAreRefused) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"too few values", [] { TSqliteDB::Execute("INSERT INTO category VALUES(NULL, ?)"); }},
      {"too many values", [] { TSqliteDB::Query("SELECT * FROM category", {1}); }},
      {"two statements",
       [] { TSqliteDB::Execute("INSERT INTO category VALUES(NULL, 'a'); DELETE FROM category WHERE id = 1"); }},
      {"no statement", [] { TSqliteDB::Execute("  "); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.run(), DatabaseError);
  }
  // Also shows that the pair of statements was refused before its first half ran: neither "a" was
  // added nor General deleted.
  EXPECT_EQ(SelectAll("SELECT id, name FROM category"), (Rows{{"1", "General"}}));
}

// General has id 1, the quoted text gets 2 and the empty one 3, which is the id the last query
// asks for.
TEST_F(ExecuteTest, ValuesAreBoundNotPasted) {
  const std::string hostile = "x'); DROP TABLE category; --";
  std::int32_t id = TSqliteDB::Execute("INSERT INTO category VALUES(NULL, ?)", {hostile});
  EXPECT_EQ(SelectAll("SELECT name FROM category WHERE id = ?", {id}), (Rows{{hostile}}));
  // Empty texts stay texts, not NULL.
  TSqliteDB::Execute("INSERT INTO category VALUES(NULL, ?)", {std::string_view()});
  EXPECT_EQ(SelectAll("SELECT typeof(name), length(name) FROM category WHERE id = 3"), (Rows{{"text", "0"}}));
}

using ResultSetTest = StoreTest;

TEST_F(ResultSetTest, ReadsColumnsByNameAndPosition) {
  TSqliteDB::Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, label, amount)");
  TSqliteDB::Execute("INSERT INTO t VALUES(NULL, ?, ?)", {"first", 10});
  TSqliteDB::Execute("INSERT INTO t VALUES(NULL, NULL, NULL)");
  // Query already stands on the first row, so it is read before any call of Next.
  TResultSet* rows = TSqliteDB::Query("SELECT id, label, amount FROM t ORDER BY id");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->ColumnCount(), 3);
  EXPECT_EQ(rows->AsInt("id"), 1);
  EXPECT_EQ(rows->AsText(1), "first");
  // The stored type does not bind the reader: the integer 10 can be read as text or as a number.
  EXPECT_EQ(rows->AsText("amount"), "10");
  EXPECT_EQ(rows->AsInt(2), 10);
  rows->Next();
  EXPECT_EQ(rows->AsText("label"), "");  // NULL reads as empty
  EXPECT_EQ(rows->AsInt("amount"), 0);
  EXPECT_THROW(rows->AsText("missing"), DatabaseError);
  // Positions count from 0, so with three columns 3 is the first one out of range.
  EXPECT_THROW(rows->AsText(3), DatabaseError);
  rows->Next();
  EXPECT_TRUE(rows->AtEnd());
  EXPECT_THROW(rows->AsText(0), DatabaseError);
}

TEST_F(ResultSetTest, CountsRowsWhereverTheCursorIs) {
  TSqliteDB::Execute("CREATE TABLE t (x)");
  for (int i = 0; i < 5; ++i) TSqliteDB::Execute("INSERT INTO t VALUES(?)", {i});
  TResultSet* rows = TSqliteDB::Query("SELECT x FROM t ORDER BY x");
  rows->Next();
  rows->Next();
  // Counting must not move the cursor: after two steps the loop still starts at 2 and collects 2,
  // 3 and 4. The count stays 5 at the end as well.
  EXPECT_EQ(rows->RowCount(), 5);
  std::vector<std::int32_t> rest;
  for (; !rows->AtEnd(); rows->Next()) rest.push_back(rows->AsInt(0));
  EXPECT_EQ(rest, (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(rows->RowCount(), 5);
  EXPECT_EQ(TSqliteDB::Query("SELECT x FROM t WHERE x > 9")->RowCount(), 0);
}

TEST_F(ResultSetTest, RowsAreGoneWithTheNextStatement) {
  TResultSet* rows = TSqliteDB::Query("SELECT * FROM category");
  ASSERT_FALSE(rows->AtEnd());
  TSqliteDB::Execute("INSERT INTO category VALUES(NULL, 'Friends')");
  // The pointer can still be asked, but its row is gone: it reports the end instead of showing
  // stale data.
  EXPECT_TRUE(rows->AtEnd());
  // A query left half read does not keep the next write from being durable.
  rows = TSqliteDB::Query("SELECT * FROM category");
  TSqliteDB::Execute("INSERT INTO category VALUES(NULL, 'Work')");
  TSqliteDB::Disconnect();
  TSqliteDB::Connect(kDatabaseFileName);
  EXPECT_EQ(SelectAll("SELECT name FROM category ORDER BY id"), (Rows{{"General"}, {"Friends"}, {"Work"}}));
}

TEST_F(ResultSetTest, IntegersBeyond32BitsAreRefused) {
  TSqliteDB::Execute("CREATE TABLE t (x)");
  // 4294967296 is 2 to the power of 32; cut down to 32 bits it would silently read as 0. AsInt
  // throws instead, and AsText still gives the full number.
  TSqliteDB::Execute("INSERT INTO t VALUES(4294967296)");
  EXPECT_THROW(TSqliteDB::Query("SELECT x FROM t")->AsInt(0), DatabaseError);
  EXPECT_EQ(TSqliteDB::Query("SELECT x FROM t")->AsText(0), "4294967296");
}

// Whether the categories written in a scope survive a disconnect, that is,
// whether they were committed.
class TransactionTest : public StoreTest {
protected:
  // Disconnecting drops whatever is not committed, so only durable rows are read back. The
  // condition id > 1 leaves out General.
  Rows NamesAfterReconnect() {
    TSqliteDB::Disconnect();
    TSqliteDB::Connect(kDatabaseFileName);
    return SelectAll("SELECT name FROM category WHERE id > 1 ORDER BY id");
  }
  static void Add(const char* name) { TSqliteDB::Execute("INSERT INTO category VALUES(NULL, ?)", {name}); }
};

TEST_F(TransactionTest, ExecuteOutsideATransactionCommitsAtOnce) {
  Add("a");
  EXPECT_EQ(NamesAfterReconnect(), (Rows{{"a"}}));
}

TEST_F(TransactionTest, ExecuteInsideATransactionWaitsForCommit) {
  {
    ScopedTransaction transaction;
    Add("a");
    EXPECT_EQ(NamesAfterReconnect(), Rows{});  // the disconnect dropped the open transaction
    Add("b");
  }  // left without Commit on a new connection: nothing to roll back there
  EXPECT_EQ(NamesAfterReconnect(), (Rows{{"b"}}));
}

// Three ways through one connection: "kept" is committed, "lost" is rolled back while the
// exception unwinds the scope, and "after" is written with no scope open. If the rollback left the
// transaction open, "after" would vanish at the reconnect.
TEST_F(TransactionTest, CommitKeepsAndLeavingWithoutCommitRollsBack) {
  {
    ScopedTransaction transaction;
    Add("kept");
    transaction.Commit();
  }
  try {
    ScopedTransaction transaction;
    Add("lost");
    throw std::runtime_error("failure on the way");
  } catch (const std::runtime_error&) {
  }
  Add("after");  // back to committing on its own
  EXPECT_EQ(NamesAfterReconnect(), (Rows{{"kept"}, {"after"}}));
}

// SQLite cannot nest plain transactions, so inner scopes are savepoints in the outer one. An inner
// scope left without Commit undoes only its own rows, and "outer" survives. An inner Commit is
// only provisional: in the second block the outer scope is never committed, so the row of the
// committed inner scope is lost with it.
TEST_F(TransactionTest, NestedScopesAreSavepoints) {
  {
    ScopedTransaction outer;
    Add("outer");
    {
      ScopedTransaction inner;
      Add("inner rolled back");
    }
    {
      ScopedTransaction inner;
      Add("inner kept");
      inner.Commit();
    }
    outer.Commit();
  }
  {
    ScopedTransaction outer;
    Add("lost with outer");
    {
      ScopedTransaction inner;
      Add("committed inner, lost with outer");
      inner.Commit();
    }
  }
  EXPECT_EQ(NamesAfterReconnect(), (Rows{{"outer"}, {"inner kept"}}));
}

// Unlike Execute, opening and committing a scope without a connection records no message.
TEST_F(TransactionTest, DoesNothingWithoutAConnection) {
  TSqliteDB::Disconnect();
  ScopedTransaction transaction;
  transaction.Commit();
  EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
}  // namespace tolvane::test
