/*
 * Checks the encrypted database connection from the opening of a file to the lifetime of results
 * and transactions. Tests act on the fixture's open database, often disconnecting and connecting
 * again, because only what was committed to the file is still there afterwards. Statements go
 * through execute for writes and query for rows; a ResultSet starts on its first row and is moved
 * on with next until atEnd. ScopedTransaction undoes its writes when it is left without a commit,
 * and scopes within one another act as savepoints. Errors are compared by their exact message
 * where users would see it.
 */
#include "store/database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "session/session.h"
#include "settings/settings_store.h"
#include "store/store_fixture.h"
#include "support/memory_scan.h"

namespace tolvane::test {
namespace {

constexpr const char* kNotConnected = "Query cannot be done since you are not connected with a database";

// Runs the work and returns the message of the DatabaseError it throws, NotConnectedError among
// them. Other exceptions pass through and fail the test; the text in brackets makes a missing
// exception show up as a plain mismatch.
std::string caughtMessage(const std::function<void()>& work) {
  try {
    work();
  } catch (const DatabaseError& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

using ConnectionTest = StoreTest;

TEST_F(ConnectionTest, SecondConnectIsRefusedAndFirstConnectionStaysUsable) {
  EXPECT_EQ(caughtMessage([this] { database().connect(session().databasePath(), session().databaseKey()); }),
            "Database already connected");
  EXPECT_TRUE(database().isConnected());
  EXPECT_EQ(selectAll(database(), "SELECT name FROM category"), (Rows{{"General"}}));
}

TEST_F(ConnectionTest, ASecondDisconnectDoesNothing) {
  database().disconnect();
  EXPECT_FALSE(database().isConnected());
  EXPECT_NO_THROW(database().disconnect());
  EXPECT_FALSE(database().isConnected());
}

TEST_F(ConnectionTest, MissingFileIsNeitherOpenedNorCreated) {
  database().disconnect();
  EXPECT_EQ(caughtMessage([this] { database().connect("missing.db", session().databaseKey()); }), "Database not found");
  EXPECT_FALSE(database().isConnected());
  // The engine can create a missing file when it opens one, which would turn a mistyped path into
  // a new empty store.
  EXPECT_FALSE(std::filesystem::exists("missing.db"));
}

TEST_F(ConnectionTest, StatementsWithoutConnectionRunNothing) {
  database().disconnect();
  EXPECT_THROW(database().query("SELECT * FROM category"), NotConnectedError);
  EXPECT_EQ(caughtMessage([this] { database().execute("INSERT INTO category VALUES(NULL, ?)", {"x"}); }),
            kNotConnected);
}

TEST_F(ConnectionTest, FileIsUnreadableWithAnotherKey) {
  database().execute("INSERT INTO category VALUES(NULL, ?)", {"Zebulon Quixote"});
  const std::string rightKey(session().databaseKey());
  database().disconnect();

  // Read after the disconnect, when the engine has finished writing the file.
  const std::string bytes = readFileBytes(session().databasePath());
  // An unencrypted SQLite file begins with this text, so its absence shows that the header is
  // encrypted as well as the rows.
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find("Zebulon"), std::string::npos);
  EXPECT_EQ(bytes.find("General"), std::string::npos);

  // A wrong key is not noticed when connecting, only at the first read.
  database().connect(session().databasePath(), generateDatabaseKey());
  EXPECT_TRUE(database().isConnected());
  EXPECT_TRUE(m_ui.messages.empty());
  EXPECT_EQ(caughtMessage([this] { (void)database().query("SELECT * FROM category"); }), "file is not a database");

  // Changing the key and connecting again opens the file with the new key.
  database().disconnect();
  database().connect(session().databasePath(), rightKey);
  EXPECT_EQ(selectAll(database(), "SELECT name FROM category ORDER BY id"), (Rows{{"General"}, {"Zebulon Quixote"}}));
}

// A page changed on disk: the engine's refusal says the store is damaged and
// left as it is, and the engine itself writes no log line to the terminal.
TEST_F(ConnectionTest, ADamagedPageIsCalledDamagedAndTheEngineLogsNothing) {
  // 200 comments of 200 bytes come to 40,000 bytes, enough to spread the table over more than the
  // six pages of 4096 bytes asked for below.
  for (int i = 0; i < 200; ++i) {
    database().execute("INSERT INTO contact (name, comments) VALUES(?, ?)",
                       {"Contact " + std::to_string(i), std::string(200, 'c')});
  }
  database().disconnect();
  std::string bytes = readFileBytes(session().databasePath());
  ASSERT_GT(bytes.size(), 6u * 4096);
  // Flips one bit in each page but the first: for page 1 it is in byte 4096 + 1000 = 5096. The
  // first page is spared so that the file still opens with its key and the damage is met only
  // while rows are read.
  for (std::size_t page = 1; page < bytes.size() / 4096; ++page) bytes[page * 4096 + 1000] ^= 0x10;
  writeFileBytes(session().databasePath(), bytes);

  ::testing::internal::CaptureStderr();
  database().connect(session().databasePath(), session().databaseKey());
  // Sorting by name makes the engine read the whole table before it can give a first row, so the
  // damaged pages are sure to be reached.
  const std::string message = caughtMessage([this] { selectAll(database(), "SELECT * FROM contact ORDER BY name"); });
  // Closed before the capture ends, so that a log line written while closing would be caught too.
  database().disconnect();
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(message,
            "The contact database data.db is damaged (database disk image is malformed). It was left as it is.");
  EXPECT_EQ(logged, "");
  // Neither the failed read nor the closing may have written to the damaged file.
  EXPECT_EQ(readFileBytes(session().databasePath()), bytes);
}

TEST_F(ConnectionTest, QuotesInTheKeyAreDoubled) {
  database().disconnect();
  // connect opens existing files only, so an empty one is put there first. The engine takes it for
  // a new database.
  writeFileBytes("quoted.db", "");
  const std::string key = "it's a 'key'";
  database().connect("quoted.db", key);
  ASSERT_TRUE(database().isConnected()) << ::testing::PrintToString(m_ui.texts());
  database().execute("CREATE TABLE t (x)");
  database().execute("INSERT INTO t VALUES('kept')");
  database().disconnect();

  // Each of these is the key that a mistake in quoting would produce: cut off at the first quote,
  // with the quotes dropped, or with the doubled quotes kept as part of the key.
  for (const char* otherKey : {"it", "its a key", "it''s a ''key''"}) {
    SCOPED_TRACE(otherKey);
    database().connect("quoted.db", otherKey);
    // The connection itself succeeds with a wrong key, so the refusal has to be looked for at the
    // first statement.
    EXPECT_EQ(caughtMessage([this] { (void)database().query("SELECT x FROM t"); }), "file is not a database");
    database().disconnect();
  }
  database().connect("quoted.db", key);
  EXPECT_EQ(selectAll(database(), "SELECT x FROM t"), (Rows{{"kept"}}));
  EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
}

TEST_F(ConnectionTest, AFileThatIsNoDatabaseFailsAtTheFirstRead) {
  database().disconnect();
  writeFileBytes("text.db", std::string(8192, 'x'));
  database().connect("text.db", session().databaseKey());
  // Connecting does not look into the file, so its wrong content does not show yet.
  EXPECT_TRUE(database().isConnected());
  EXPECT_EQ(caughtMessage([this] { database().execute("INSERT INTO t VALUES(1)"); }), "file is not a database");
}

TEST_F(ConnectionTest, AnEmptyKeyIsRefusedAtConnect) {
  // The engine would otherwise leave a new file unencrypted.
  database().disconnect();
  writeFileBytes("empty.db", "");
  try {
    database().connect("empty.db", "");
    ADD_FAILURE() << "nothing thrown";
  } catch (const DatabaseError& error) {
    // The message must name the step that failed, the setting of the key, and not some later
    // statement.
    EXPECT_NE(std::string(error.what()).find("PRAGMA key"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(database().isConnected());
  // A failed connect can be tried again.
  database().connect("empty.db", "k");
  EXPECT_TRUE(database().isConnected());
}

TEST_F(ConnectionTest, ADamagedKeyIsRefusedWithoutQuotingIt) {
  // A key from a damaged settings file: the engine's complaint would quote it.
  database().disconnect();
  writeFileBytes("damaged.db", "");
  // The zero byte is added as a char because a literal would end there when made into a string.
  // The exact comparison also shows that no part of the key is in the message.
  EXPECT_EQ(caughtMessage([this] { database().connect("damaged.db", std::string("secretpart") + '\0' + "rest"); }),
            "The database key is damaged");
  EXPECT_FALSE(database().isConnected());
}

// The engine's memory of a closed connection (pages, values, statements)
// keeps no stored text. The text is made by the engine from two halves, so
// that only the engine's memory and the needle on this stack hold it whole.
TEST_F(ConnectionTest, AClosedConnectionLeavesNoStoredTextInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps copies of freed blocks this scan would count";
#endif
  const char needle[] = "QuintessaVorlbeck";
  // The two halves are joined by the engine, so the statement's own text never contains the whole
  // word.
  database().execute("INSERT INTO category VALUES(NULL, 'Quintessa' || 'Vorlbeck')");
  ASSERT_EQ(selectAll(database(), "SELECT count(*) FROM category WHERE name = 'Quintessa' || 'Vorlbeck'"),
            (Rows{{"1"}}));
  // Without this count, a scan that finds nothing at all would pass the check after the
  // disconnect.
  ASSERT_GT(occurrencesInMemory(needle), 0) << "the scan finds what is there";
  database().disconnect();
  EXPECT_EQ(occurrencesInMemory(needle), 0);
}

using ExecuteTest = StoreTest;

TEST_F(ExecuteTest, ReturnsTheLastInsertedRowIdOfTheConnection) {
  struct Step {
    const char* sql;
    std::int32_t expected;
  };
  // A fresh connection has inserted nothing yet.
  database().disconnect();
  database().connect(session().databasePath(), session().databaseKey());
  // The steps build on one another and must run in this order. What comes back is the id of the
  // latest insert, whatever the statement did: deleting row 2 still gives 2. After that the
  // highest id left is 1, so the next insert gets 2 again, and the row put in as 40 sets the value
  // for the steps after it.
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
    EXPECT_EQ(database().execute(step.sql), step.expected);
  }
}

TEST_F(ExecuteTest, EngineErrorsCarryTheEngineMessageAndTheStatementButNoValues) {
  try {
    database().execute("INSERT INTO nosuch VALUES(?)", {"secret value"});
    FAIL() << "nothing thrown";
  } catch (const DatabaseError& error) {
    EXPECT_STREQ(error.what(), "no such table: nosuch");
    // The statement is kept with its placeholder, so the bound value does not reach a message or a
    // log.
    EXPECT_EQ(error.sql(), "INSERT INTO nosuch VALUES(?)");
  }
  // The connection is still usable after an error.
  EXPECT_EQ(selectAll(database(), "SELECT name FROM category"), (Rows{{"General"}}));
}

TEST_F(ExecuteTest, MisusedStatementsAreRefused) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  // A missing value would otherwise be bound as NULL, and text after the first statement would be
  // silently left out.
  const std::vector<Case> cases = {
      {"too few values", [this] { database().execute("INSERT INTO category VALUES(NULL, ?)"); }},
      {"too many values", [this] { (void)database().query("SELECT * FROM category", {1}); }},
      {"two statements",
       [this] { database().execute("INSERT INTO category VALUES(NULL, 'a'); DELETE FROM category WHERE id = 1"); }},
      {"no statement", [this] { database().execute("  "); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.run(), DatabaseError);
  }
  // Checked on the table too: for the two statements joined by a semicolon, not even the first may
  // have run, so there is no row "a".
  EXPECT_EQ(selectAll(database(), "SELECT id, name FROM category"), (Rows{{"1", "General"}}));
}

TEST_F(ExecuteTest, ValuesAreBoundNotPasted) {
  const std::string hostile = "x'); DROP TABLE category; --";
  std::int32_t id = database().execute("INSERT INTO category VALUES(NULL, ?)", {hostile});
  EXPECT_EQ(selectAll(database(), "SELECT name FROM category WHERE id = ?", {id}), (Rows{{hostile}}));
  // Empty texts stay texts, not NULL.
  database().execute("INSERT INTO category VALUES(NULL, ?)", {std::string_view()});
  // General has id 1 and the row above 2, so this one is 3. A default string_view has a null data
  // pointer, which the engine takes for NULL unless the binding looks out for it.
  EXPECT_EQ(selectAll(database(), "SELECT typeof(name), length(name) FROM category WHERE id = 3"),
            (Rows{{"text", "0"}}));
}

using ResultSetTest = StoreTest;

TEST_F(ResultSetTest, ReadsColumnsByNameAndPosition) {
  database().execute("CREATE TABLE t (id INTEGER PRIMARY KEY, label, amount)");
  database().execute("INSERT INTO t VALUES(NULL, ?, ?)", {"first", 10});
  database().execute("INSERT INTO t VALUES(NULL, NULL, NULL)");
  // The result already stands on its first row, so values can be read before next is called.
  ResultSet rows = database().query("SELECT id, label, amount FROM t ORDER BY id");
  EXPECT_EQ(rows.columnCount(), 3);
  EXPECT_EQ(rows.asInt("id"), 1);
  EXPECT_EQ(rows.asText(1), "first");
  // The column has no declared type and holds the integer 10, which can be read as a text and as a
  // number.
  EXPECT_EQ(rows.asText("amount"), "10");
  EXPECT_EQ(rows.asInt(2), 10);
  rows.next();
  EXPECT_EQ(rows.asText("label"), "");  // NULL reads as empty
  EXPECT_EQ(rows.asInt("amount"), 0);
  EXPECT_THROW(rows.asText("missing"), DatabaseError);
  // Positions run from 0 to 2 for three columns, so 3 is the first one outside.
  EXPECT_THROW(rows.asText(3), DatabaseError);
  rows.next();
  EXPECT_TRUE(rows.atEnd());
  EXPECT_THROW(rows.asText(0), DatabaseError);
}

TEST_F(ResultSetTest, CountsRowsWhereverTheCursorIs) {
  database().execute("CREATE TABLE t (x)");
  for (int i = 0; i < 5; ++i) database().execute("INSERT INTO t VALUES(?)", {i});
  ResultSet rows = database().query("SELECT x FROM t ORDER BY x");
  rows.next();
  rows.next();
  // Counting must neither start at the cursor nor move it: after two steps the count is still 5,
  // and the loop below goes on with 2, 3 and 4.
  EXPECT_EQ(rows.rowCount(), 5);
  std::vector<std::int32_t> rest;
  for (; !rows.atEnd(); rows.next()) rest.push_back(rows.asInt(0));
  EXPECT_EQ(rest, (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(rows.rowCount(), 5);
  EXPECT_EQ(database().query("SELECT x FROM t WHERE x > 9").rowCount(), 0);
}

// Rows are the caller's until they go: other statements, the same one
// among them, run meanwhile without taking them.
TEST_F(ResultSetTest, RowsStayTheCallersWhileOtherStatementsRun) {
  database().execute("INSERT INTO category VALUES(NULL, 'Friends')");
  const std::string sql = "SELECT name FROM category ORDER BY id";
  {
    ResultSet outer = database().query(sql);
    ResultSet inner = database().query(sql);  // the same text while the first is held
    std::vector<std::string> names;
    // Both results move in step, each with a cursor of its own. If they shared one statement,
    // names would be skipped instead of coming in pairs.
    for (; !outer.atEnd(); outer.next()) {
      names.push_back(outer.asText(0));
      names.push_back(inner.asText(0));
      inner.next();
    }
    EXPECT_TRUE(inner.atEnd());
    EXPECT_EQ(names, (std::vector<std::string>{"General", "General", "Friends", "Friends"}));

    // A write while rows are held half read is durable once they go.
    ResultSet halfRead = database().query(sql);
    database().execute("INSERT INTO category VALUES(NULL, 'Work')");
    // The row the cursor stands on goes along with the move, and the source is left at its end.
    ResultSet moved = std::move(halfRead);
    EXPECT_TRUE(halfRead.atEnd());  // NOLINT(bugprone-use-after-move): a moved-from result is empty
    EXPECT_EQ(moved.asText(0), "General");
  }
  // Reconnecting shows that "Work" was really committed, although a result was still half read
  // when it was written.
  database().disconnect();
  database().connect(session().databasePath(), session().databaseKey());
  EXPECT_EQ(selectAll(database(), "SELECT name FROM category ORDER BY id"), (Rows{{"General"}, {"Friends"}, {"Work"}}));
}

TEST_F(ResultSetTest, ADisconnectEndsTheRowsNotYetRead) {
  ResultSet rows = database().query("SELECT name FROM category");
  ResultSet counted = database().query("SELECT id FROM category");
  // Counting reads the remaining rows ahead into the result itself, which the last check of this
  // test depends on. The other result is left uncounted for contrast.
  ASSERT_EQ(counted.rowCount(), 1);
  database().disconnect();
  EXPECT_THROW(rows.asText(0), NotConnectedError);
  EXPECT_THROW(rows.next(), NotConnectedError);
  // The end is reported instead of thrown, so a loop that tests atEnd stops by itself.
  EXPECT_TRUE(rows.atEnd());
  EXPECT_EQ(counted.asInt(0), 1);  // read ahead before the disconnect: the result's own copy
}

TEST_F(ResultSetTest, IntegersBeyond32BitsAreRefused) {
  database().execute("CREATE TABLE t (x)");
  // This is 2 to the power of 32. Cut down to 32 bits it would become 0, a value that looks valid,
  // so asInt has to refuse it; as text it can still be read.
  database().execute("INSERT INTO t VALUES(4294967296)");
  EXPECT_THROW(database().query("SELECT x FROM t").asInt(0), DatabaseError);
  EXPECT_EQ(database().query("SELECT x FROM t").asText(0), "4294967296");
}

// Whether the categories written in a scope survive a disconnect, that is,
// whether they were committed.
class TransactionTest : public StoreTest {
protected:
  // A disconnect drops what was not committed, so the names returned are those that reached the
  // file. Row 1 is General, which is there from the start, and is left out.
  Rows namesAfterReconnect() {
    database().disconnect();
    database().connect(session().databasePath(), session().databaseKey());
    return selectAll(database(), "SELECT name FROM category WHERE id > 1 ORDER BY id");
  }
  void add(const char* name) { database().execute("INSERT INTO category VALUES(NULL, ?)", {name}); }
};

TEST_F(TransactionTest, ExecuteOutsideATransactionCommitsAtOnce) {
  add("a");
  EXPECT_EQ(namesAfterReconnect(), (Rows{{"a"}}));
}

TEST_F(TransactionTest, ExecuteInsideATransactionWaitsForCommit) {
  {
    ScopedTransaction transaction(database());
    add("a");
    // The reconnect happens while the scope is still alive, so its destructor later meets a
    // connection on which it never opened a transaction.
    EXPECT_EQ(namesAfterReconnect(), Rows{});  // the disconnect dropped the open transaction
    // The new connection has no transaction open, so this write is committed at once.
    add("b");
  }  // left without Commit on a new connection: nothing to roll back there
  EXPECT_EQ(namesAfterReconnect(), (Rows{{"b"}}));
}

TEST_F(TransactionTest, CommitKeepsAndLeavingWithoutCommitRollsBack) {
  {
    ScopedTransaction transaction(database());
    add("kept");
    transaction.commit();
  }
  try {
    // The exception destroys the scope before the handler is entered, and that is where the
    // rollback happens.
    ScopedTransaction transaction(database());
    add("lost");
    throw std::runtime_error("failure on the way");
  } catch (const std::runtime_error&) {
  }
  // If the rollback had left a transaction open, this row would be lost at the reconnect.
  add("after");  // back to committing on its own
  EXPECT_EQ(namesAfterReconnect(), (Rows{{"kept"}, {"after"}}));
}

TEST_F(TransactionTest, NestedScopesAreSavepoints) {
  {
    ScopedTransaction outer(database());
    add("outer");
    {
      // Left without a commit, the inner scope takes back only its own row; "outer" stays and can
      // still be committed.
      ScopedTransaction inner(database());
      add("inner rolled back");
    }
    {
      ScopedTransaction inner(database());
      add("inner kept");
      inner.commit();
    }
    outer.commit();
  }
  {
    ScopedTransaction outer(database());
    add("lost with outer");
    {
      ScopedTransaction inner(database());
      add("committed inner, lost with outer");
      // Committing an inner scope only hands its row over to the outer one. The outer scope is
      // never committed here, so both rows go.
      inner.commit();
    }
  }
  EXPECT_EQ(namesAfterReconnect(), (Rows{{"outer"}, {"inner kept"}}));
}

TEST_F(TransactionTest, DoesNothingWithoutAConnection) {
  database().disconnect();
  // Unlike query and execute, a scope does not throw without a connection, neither when it is
  // opened nor at the commit or when it is left.
  ScopedTransaction transaction(database());
  transaction.commit();
  EXPECT_TRUE(m_ui.messages.empty());
}

}  // namespace
}  // namespace tolvane::test
