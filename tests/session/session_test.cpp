/*
 * Exercises a Session over its whole life: making the encrypted store and its key, opening the
 * store at start and on activation, recovering from interrupted starts, checking passwords and
 * wiping secrets on lock. The key lives in the settings file and the store in data.db, so most
 * tests alter one of the two and check that the other still fits it. openStore() returns its
 * notices instead of showing them; openShowing() passes them on to the RecordingUi, where the
 * tests read them. Questions to the user are answered from replies queued with answerNext() before
 * the call.
 */
#include "session/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "build_settings.h"
#include "settings/settings_store.h"
#include "store/database.h"
#include "store/store_fixture.h"
#include "support/memory_scan.h"
#include "support/write_failure.h"

namespace tolvane::test {
namespace {

using CreateDatabaseTest = StoreTest;

TEST_F(CreateDatabaseTest, SchemaHoldsTheCreateTextsAsWritten) {
  // The texts are compared to the letter, double spaces included, because SQLite keeps each CREATE
  // statement as it was given.
  const Rows expected = {
      {"table", "contact",
       "CREATE TABLE contact ( id INTEGER  NOT NULL, name VARCHAR(255), surname VARCHAR(255), nickname VARCHAR(255), "
       "telephone VARCHAR(40), mobiletelephone VARCHAR(40), address VARCHAR(255), city VARCHAR(255), stateprovince "
       "VARCHAR(255), country VARCHAR(255), zip VARCHAR(12), email VARCHAR(255), webpage VARCHAR(255), comments "
       "VARCHAR, PRIMARY KEY(id))"},
      {"table", "category",
       "CREATE TABLE category ( id INTEGER  NOT NULL, name VARCHAR(255)  NOT NULL, PRIMARY KEY(id))"},
      {"table", "contact_has_category",
       "CREATE TABLE contact_has_category ( contact_id INTEGER  NOT NULL, category_id INTEGER  NOT NULL, PRIMARY "
       "KEY(contact_id, category_id), FOREIGN KEY(contact_id) REFERENCES contact(id) ON DELETE NO ACTION ON UPDATE NO "
       "ACTION, FOREIGN KEY(category_id) REFERENCES category(id) ON DELETE NO ACTION ON UPDATE NO ACTION)"},
      {"index", "contact_has_category_FKIndex1",
       "CREATE INDEX contact_has_category_FKIndex1 ON contact_has_category (contact_id)"},
      {"index", "contact_has_category_FKIndex2",
       "CREATE INDEX contact_has_category_FKIndex2 ON contact_has_category (category_id)"},
  };
  // Automatic indexes, such as the one behind the two-column primary key, have a NULL sql and are
  // left out. Ordering by rowid lists the entries as they were added to the schema.
  EXPECT_EQ(selectAll(database(), "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"),
            expected);
  EXPECT_EQ(selectAll(database(), "SELECT id, name FROM category"), (Rows{{"1", "General"}}));
  EXPECT_EQ(selectAll(database(), "SELECT count(*) FROM contact"), (Rows{{"0"}}));
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(CreateDatabaseTest, SavedKeyIsTheKeyTheFileWasOpenedWith) {
  // A copy, because the session's own key is cleared two lines further on.
  const std::string usedKey(session().databaseKey());
  database().disconnect();
  // With the key in memory gone, a match below can come from nowhere but the settings file.
  session().setDatabaseKey("");
  session().loadSettings(session().programPassword());
  EXPECT_EQ(session().databaseKey(), usedKey);
  database().connect(kDatabaseFileName, session().databaseKey());
  EXPECT_EQ(selectAll(database(), "SELECT name FROM category"), (Rows{{"General"}}));
}

TEST_F(CreateDatabaseTest, NextCategoryAfterGeneralGetsId2) {
  // id is an INTEGER primary key, so SQLite replaces NULL by the highest id plus one: General has
  // 1, the new row gets 2.
  EXPECT_EQ(database().execute("INSERT INTO category VALUES(NULL, 'Friends')"), 2);
}

TEST_F(CreateDatabaseTest, RefusesToTruncateTheOpenStore) {
  // A second row tells the surviving store from a newly made one, which would hold just General.
  database().execute("INSERT INTO category VALUES(NULL, 'Friends')");
  const std::string key(session().databaseKey());
  try {
    session().createDatabase();
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& error) {
    EXPECT_STREQ(error.what(), "Database already connected");
  }
  // The refusal has to come before a new key takes effect; otherwise the session would hold a key
  // that does not fit the open file.
  EXPECT_EQ(session().databaseKey(), key);
  EXPECT_EQ(selectAll(database(), "SELECT count(*) FROM category"), (Rows{{"2"}}));
}

TEST(GenerateDatabaseKeyTest, KeysAreLongUniformAndDistinct) {
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::set<std::string> keys;
  std::map<char, int> counts;
  constexpr int kKeys = 1000;
  for (int i = 0; i < kKeys; ++i) {
    std::string key = generateDatabaseKey();
    ASSERT_EQ(key.size(), 120u);
    // Stops at the first foreign character, so the counts below have no entries outside the
    // alphabet.
    ASSERT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
    for (char c : key) ++counts[c];
    keys.insert(key);
  }
  // The set drops duplicates, so a single repeated key would make it smaller than 1000.
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(kKeys));
  // Equal sizes mean that each of the 62 characters turned up at least once.
  EXPECT_EQ(counts.size(), alphabet.size());
  // Taking bytes modulo 62 without rejection favours the first eight
  // characters by a quarter; their mean stays within a few percent of the rest.
  double first = 0, rest = 0;
  for (std::size_t i = 0; i < alphabet.size(); ++i) (i < 8 ? first : rest) += counts[alphabet[i]];
  // 256 is 4 * 62 + 8, so plain modulo would give the first eight characters 5 chances in 256 and
  // the others 4, a ratio of 1.25. The 1000 keys of 120 characters give about 1935 hits per
  // character, where chance moves the ratio by about 0.01; a tolerance of 0.08 lies well between
  // the two.
  EXPECT_NEAR((first / 8) / (rest / 54), 1.0, 0.08);
}

// Opens the store as the windows do: what the session tells is shown.
bool openShowing(Session& session, StoreOpening opening) {
  const StoreOpened opened = session.openStore(opening);
  for (const Notice& notice : opened.notices) ui().showMessage(notice.kind, notice.text);
  return opened.connected;
}

// A session on a fresh working folder that holds only a settings file.
class OpenStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Written with the session's own path and password, so loadSettings(programPassword()) can
    // read it later. The settings are not loaded here.
    SettingsFile::writeInitial(m_session.settingsPath(), m_session.programPassword(), kMinKeyCost);
  }
  // Runs after a failed ASSERT as well, so a store that a test left open is closed while its
  // folder still exists. Closing an already closed store does no harm.
  void TearDown() override { m_session.closeStore(); }

  Session& session() { return m_session; }
  Database& database() { return m_session.store().database(); }

  // Has to stay the first member: m_session is built from its path, and it must outlive the
  // session. The bare file names in the tests are relative to this working folder.
  ScopedWorkingDirectory m_folder;
  RecordingUi m_ui;
  Session m_session{m_folder.path(), kMinKeyCost};
};

TEST_F(OpenStoreTest, FirstShowCreatesAMissingStore) {
  EXPECT_TRUE(openShowing(session(), StoreOpening::FirstShow));
  EXPECT_TRUE(std::filesystem::exists(kDatabaseFileName));
  EXPECT_EQ(selectAll(database(), "SELECT id, name FROM category"), (Rows{{"1", "General"}}));
  EXPECT_TRUE(m_ui.messages.empty());
  EXPECT_TRUE(m_ui.questions.empty());  // no store was made before: nothing to ask
}

TEST_F(OpenStoreTest, FirstShowOpensAnExistingStoreWithoutANewKey) {
  session().createDatabase();
  database().execute("INSERT INTO category VALUES(NULL, 'Friends')");
  session().closeStore();
  const std::string key(session().databaseKey());
  // The bytes are kept for comparison, so that a needless save that changes the file would show
  // up, not just a changed key.
  const std::string settings = readFileBytes(kSettingsFileName);

  EXPECT_TRUE(openShowing(session(), StoreOpening::FirstShow));
  EXPECT_EQ(session().databaseKey(), key);
  EXPECT_EQ(readFileBytes(kSettingsFileName), settings);
  EXPECT_EQ(selectAll(database(), "SELECT name FROM category ORDER BY id"), (Rows{{"General"}, {"Friends"}}));
}

TEST_F(OpenStoreTest, AStoreMadeBeforeAndMissingNowIsOnlyReplacedWhenTheUserSaysSo) {
  session().createDatabase();
  session().closeStore();
  const std::string key(session().databaseKey());
  // Moved, not deleted, so that the same file can be put back further down.
  std::filesystem::rename(kDatabaseFileName, "moved.db");
  m_ui.clear();

  // The question is asked inside openStore(), so the reply has to be queued before the call.
  m_ui.answerNext(false);
  EXPECT_FALSE(openShowing(session(), StoreOpening::FirstShow));
  EXPECT_EQ(m_ui.questions, std::vector<std::string>{kMissingStoreQuestion});
  EXPECT_EQ(m_ui.messages, (std::vector<RecordedMessage>{{MessageKind::Plain, "Database not found"},
                                                         {MessageKind::Information, "DB not connected"}}));
  EXPECT_FALSE(std::filesystem::exists(kDatabaseFileName));
  // After a "no" the old key must survive, since the moved store can be opened with no other.
  EXPECT_EQ(session().databaseKey(), key);

  // Put back, it opens with the key it always had.
  std::filesystem::rename("moved.db", kDatabaseFileName);
  EXPECT_TRUE(openShowing(session(), StoreOpening::FirstShow));
  session().closeStore();

  std::filesystem::remove(kDatabaseFileName);
  m_ui.answerNext(true);
  EXPECT_TRUE(openShowing(session(), StoreOpening::FirstShow));
  // A "yes" makes a new store with a new key, and from then on the old key is gone from the
  // session.
  EXPECT_NE(session().databaseKey(), key);
  EXPECT_EQ(selectAll(database(), "SELECT id, name FROM category"), (Rows{{"1", "General"}}));
}

TEST_F(OpenStoreTest, ActivateNeverCreates) {
  // Calls the session directly, not through openShowing(), so the notices can be seen in the
  // result while the recorder stays empty.
  const StoreOpened opened = session().openStore(StoreOpening::Activate);
  EXPECT_FALSE(opened.connected);
  EXPECT_FALSE(std::filesystem::exists(kDatabaseFileName));
  EXPECT_EQ(opened.notices,
            (Notices{{MessageKind::Plain, "Database not found"}, {MessageKind::Information, "DB not connected"}}));
  EXPECT_TRUE(m_ui.messages.empty()) << "the session reports, the window shows";
}

TEST_F(OpenStoreTest, ActivateKeepsAnOpenConnection) {
  ASSERT_TRUE(openShowing(session(), StoreOpening::FirstShow));
  // The single row, General, is left unread on purpose: the open result is the probe that shows
  // whether the connection was touched.
  ResultSet rows = database().query("SELECT name FROM category");
  EXPECT_TRUE(openShowing(session(), StoreOpening::Activate));
  EXPECT_FALSE(rows.atEnd());  // nothing ran: the same connection, the same rows
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(OpenStoreTest, ActivateOpensAClosedStore) {
  ASSERT_TRUE(openShowing(session(), StoreOpening::FirstShow));
  session().closeStore();
  EXPECT_FALSE(database().isConnected());
  EXPECT_TRUE(openShowing(session(), StoreOpening::Activate));
  session().closeStore();
  session().closeStore();  // closing a closed store says nothing
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(OpenStoreTest, AKeyThatCannotBeSavedLeavesNoStore) {
  // Compared after both failed attempts: a key that could not be saved must not stay in the
  // session either.
  const std::string key(session().databaseKey());
  {
    // The settings cannot be written (as on a full disk): the save reports it.
    test::ScopedFileSizeLimit full(0);
    EXPECT_FALSE(openShowing(session(), StoreOpening::FirstShow));
  }
  // A data.db whose key was not saved could not be opened at the next start, so no file may stand
  // under that name.
  EXPECT_FALSE(std::filesystem::exists(kDatabaseFileName));
  EXPECT_EQ(session().databaseKey(), key);
  EXPECT_EQ(m_ui.messages, (std::vector<RecordedMessage>{{MessageKind::Error, "File IO error"},
                                                         {MessageKind::Information, "DB not connected"}}));

  // The settings cannot be read: the save refuses to replace them.
  m_ui.clear();
  std::filesystem::remove(kSettingsFileName);
  // A folder under the settings' name makes them unreadable for root too, which taking away
  // permissions would not.
  std::filesystem::create_directory(kSettingsFileName);
  EXPECT_FALSE(openShowing(session(), StoreOpening::FirstShow));
  const std::string notRegular = "The settings file " + session().settingsPath() +
                                 " is not a regular file (a folder, a pipe or a device); it was not read.";
  EXPECT_EQ(m_ui.messages, (std::vector<RecordedMessage>{{MessageKind::Error, notRegular},
                                                         {MessageKind::Information, "DB not connected"}}));
  // The save must not clear the obstacle away to make room for a new settings file.
  EXPECT_TRUE(std::filesystem::is_directory(kSettingsFileName));
  EXPECT_FALSE(std::filesystem::exists(kDatabaseFileName));
  EXPECT_EQ(session().databaseKey(), key);
  EXPECT_FALSE(database().isConnected());
}

TEST_F(OpenStoreTest, AFileThatCannotBeCreatedChangesNothing) {
  std::filesystem::create_directory(kDatabaseFileName);  // no file can be made in its place
  const std::string key(session().databaseKey());
  const std::string settings = readFileBytes(kSettingsFileName);
  // createDatabase() is called directly and throws; it does not turn the error into a notice,
  // which is why the recorder stays empty.
  EXPECT_THROW(session().createDatabase(), std::system_error);
  EXPECT_EQ(session().databaseKey(), key);
  // The key in memory and the one in the settings must both stay as they were, or the two would no
  // longer agree.
  EXPECT_EQ(readFileBytes(kSettingsFileName), settings);
  EXPECT_FALSE(database().isConnected());
  EXPECT_TRUE(m_ui.messages.empty());
}

// What a crash or another program may leave as data.db: at unlock it is
// told at once, and the file is left as it was.
TEST_F(OpenStoreTest, AStoreThatCannotBeReadIsToldAtUnlockAndLeftAsItIs) {
  ASSERT_TRUE(openShowing(session(), StoreOpening::FirstShow));
  session().closeStore();
  const std::string store = readFileBytes(kDatabaseFileName);
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  // The first case leaves the file alone and changes just the key; the other two change the file
  // and keep the key. The plain file is a 16-byte SQLite header, counting its closing zero,
  // followed by 4080 zeros: 4096 bytes together.
  const std::vector<Case> cases = {
      {"a store under another key", [&] { session().setDatabaseKey("another key"); }},
      {"random bytes", [&] { writeFileBytes(kDatabaseFileName, std::string(8192, '\x5A')); }},
      {"a plain database file, unencrypted",
       [&] { writeFileBytes(kDatabaseFileName, std::string("SQLite format 3") + '\0' + std::string(4080, '\0')); }},
  };
  const std::string key(session().databaseKey());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Store and key are both put back before each case, because a case spoils one of them and the
    // next case relies on the other being right.
    writeFileBytes(kDatabaseFileName, store);
    session().setDatabaseKey(key);
    c.make();
    // Read after the damage is done, so the check at the end compares with the damaged file and
    // not with the good one.
    const std::string before = readFileBytes(kDatabaseFileName);
    m_ui.clear();

    for (StoreOpening opening : {StoreOpening::FirstShow, StoreOpening::Activate}) {
      EXPECT_FALSE(openShowing(session(), opening));
      EXPECT_FALSE(database().isConnected());
    }
    // Two attempts with two notices each make four. This is an ASSERT because the lines below
    // index into the list.
    ASSERT_EQ(m_ui.messages.size(), 4u) << ::testing::PrintToString(m_ui.texts());
    EXPECT_NE(m_ui.messages[0].text.find("The contact database (data.db) cannot be opened"), std::string::npos)
        << m_ui.messages[0].text;
    EXPECT_EQ(m_ui.messages[1].text, "DB not connected");
    // Unlike an empty file, an unreadable one may still hold data, so replacing it is not offered.
    EXPECT_TRUE(m_ui.questions.empty());
    EXPECT_EQ(readFileBytes(kDatabaseFileName), before);
  }
}

// A store that lacks a table or column the program uses is refused at unlock,
// naming what is missing, and left as it is; tables of other parts are fine.
TEST_F(OpenStoreTest, AStoreLackingATableOrColumnIsRefusedNamingItAndLeftAsItIs) {
  ASSERT_TRUE(session().openStore(StoreOpening::FirstShow));
  session().closeStore();
  const std::string store = readFileBytes(kDatabaseFileName);
  const struct {
    const char* change;
    const char* missing;  // empty: the store opens
  } cases[] = {
      {"ALTER TABLE contact DROP COLUMN comments", "the column comments of the table contact"},
      {"ALTER TABLE category RENAME COLUMN name TO title", "the column name of the table category"},
      {"DROP TABLE contact_has_category", "the table contact_has_category"},
      {"ALTER TABLE contact RENAME TO person", "the table contact"},
      {"CREATE TABLE other_part (id INTEGER, body TEXT)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    writeFileBytes(kDatabaseFileName, store);
    // The change has to go through an open connection, as the file is encrypted. The intact store
    // opens here, and the altered schema is met at the next opening.
    ASSERT_TRUE(session().openStore(StoreOpening::Activate));
    database().execute(c.change);
    session().closeStore();
    // Taken after the store is closed, when the change has reached the file.
    const std::string before = readFileBytes(kDatabaseFileName);
    m_ui.clear();

    // An empty "missing" marks the one case that adds a foreign table, which must not get in the
    // way.
    const bool opens = std::string(c.missing).empty();
    EXPECT_EQ(openShowing(session(), StoreOpening::Activate), opens);
    EXPECT_EQ(database().isConnected(), opens);
    if (opens) {
      EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
      session().closeStore();
    } else {
      std::string told = "The contact database (data.db) cannot be used: ";
      // For the dropped table the text reads: "The contact database (data.db) cannot be used: the
      // table contact_has_category is missing. It was left as it is."
      told.append(c.missing).append(" is missing. It was left as it is.");
      EXPECT_EQ(m_ui.texts(), (std::vector<std::string>{told, "DB not connected"}));
      EXPECT_EQ(readFileBytes(kDatabaseFileName), before);
    }
  }
}

// An empty data.db is what a crash during the store creation of earlier
// versions left; the user may have it replaced by a new store.
TEST_F(OpenStoreTest, AnEmptyStoreIsRecognisedAndReplacedOnlyWhenTheUserSaysSo) {
  ASSERT_TRUE(openShowing(session(), StoreOpening::FirstShow));
  session().closeStore();
  writeFileBytes(kDatabaseFileName, "");
  m_ui.clear();

  m_ui.answerNext(false);
  EXPECT_FALSE(openShowing(session(), StoreOpening::FirstShow));
  EXPECT_EQ(m_ui.questions, std::vector<std::string>{kEmptyStoreQuestion});
  // After a "no" the empty file stays, so the same question can come up again below.
  EXPECT_EQ(readFileBytes(kDatabaseFileName), "");

  m_ui.clear();
  m_ui.answerNext(true);
  // Activation makes no store when the file is missing, yet it does offer to replace an empty one.
  EXPECT_TRUE(openShowing(session(), StoreOpening::Activate));
  EXPECT_EQ(m_ui.questions, std::vector<std::string>{kEmptyStoreQuestion});
  EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
  EXPECT_EQ(selectAll(database(), "SELECT id, name FROM category"), (Rows{{"1", "General"}}));

  // The new key is the one saved: the store opens again at the next start.
  session().closeStore();
  // A second session knows nothing of the first one's memory and has to get the key from the
  // settings file, as after a restart.
  Session next(m_folder.path());
  next.loadSettings(next.programPassword());
  EXPECT_TRUE(openShowing(next, StoreOpening::FirstShow));
  next.closeStore();
}

// A creation killed after its key was saved leaves its file under the
// temporary name; the next start finishes it, or starts over, without asking.
TEST_F(OpenStoreTest, AnInterruptedCreationIsFinishedOrMadeAgainAtTheNextStart) {
  struct Case {
    const char* name;
    bool complete;
  };
  for (const Case& c : std::vector<Case>{{"killed before the rename", true}, {"killed while building", false}}) {
    SCOPED_TRACE(c.name);
    // The second round finds the store of the first. It is removed, and the key emptied, so that
    // the session takes this for a first start; a missing store with a key still set would raise a
    // question.
    std::filesystem::remove(kDatabaseFileName);
    session().setDatabaseKey("");  // as on a first start
    ASSERT_TRUE(openShowing(session(), StoreOpening::FirstShow));
    // The extra row marks the first store: if it is there at the end the file was finished, if not
    // a new one was made.
    database().execute("INSERT INTO category VALUES(NULL, 'Friends')");
    session().closeStore();
    const std::string key(session().databaseKey());
    // Puts the finished store back under its temporary name, the state just before the rename. The
    // other case then empties that file to stand for a build cut short.
    std::filesystem::rename(kDatabaseFileName, session().newDatabasePath());
    if (!c.complete) writeFileBytes(session().newDatabasePath(), "");
    m_ui.clear();

    Session next(m_folder.path());
    next.loadSettings(next.programPassword());
    EXPECT_TRUE(openShowing(next, StoreOpening::FirstShow));
    EXPECT_TRUE(m_ui.questions.empty());
    EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
    EXPECT_FALSE(std::filesystem::exists(session().newDatabasePath()));
    // A finished store has to keep its key, since it is encrypted with it; a store made again gets
    // a new one.
    EXPECT_EQ(next.databaseKey() == key, c.complete);
    EXPECT_EQ(selectAll(next.store().database(), "SELECT name FROM category ORDER BY id"),
              c.complete ? (Rows{{"General"}, {"Friends"}}) : (Rows{{"General"}}));
    next.closeStore();
    // In the second case the other session saved a new key, so this one reads the settings again
    // instead of keeping the old key.
    session().loadSettings(session().programPassword());
  }
}

// What init finds where it is to make a new data folder, as a start killed
// on the way may leave it: it finishes a start of its own or of the window
// that made no store yet, and leaves everything else as it is.
TEST(NewDataFolderTest, InitFinishesAStartThatMadeNoStoreAndKeepsEverythingElse) {
  const std::string chosen = "chosen words";
  const std::string defaultPassword(build::DefaultProgramPassword);
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> leave;
    NewDataFolderStart expected;
  };
  // Returns the function that will prepare the folder. The password is captured by value because
  // that function runs long after this call has ended.
  const auto settingsUnder = [](const std::string& password) {
    return [password](const std::filesystem::path& folder) {
      SettingsFile::writeInitial((folder / kSettingsFileName).string(), password, kMinKeyCost);
    };
  };
  // A store made and then moved away, or one whose rename was all that was left to do.
  const auto storeUnder = [](const std::string& password, bool moveAway) {
    return [password, moveAway](const std::filesystem::path& folder) {
      SettingsFile::writeInitial((folder / kSettingsFileName).string(), password, kMinKeyCost);
      Session maker(folder, kMinKeyCost);
      // The password is set before the store is opened, so that the settings saved with the new
      // key stay under the password the case asks for.
      maker.setProgramPassword(password);
      maker.loadSettings(password);
      // A failed ASSERT leaves just this lambda, which must return void for that; the test itself
      // goes on.
      ASSERT_TRUE(maker.openStore(StoreOpening::FirstShow));
      maker.closeStore();
      if (moveAway)
        std::filesystem::rename(folder / kDatabaseFileName, folder / "elsewhere.db");
      else
        std::filesystem::rename(folder / kDatabaseFileName, maker.newDatabasePath());
    };
  };
  // What decides is whether data could be lost. Settings without a store are taken up if the
  // chosen or the default password fits, and so is a store waiting under its temporary name. A key
  // whose store is nowhere in the folder, settings under a foreign password, or any existing
  // data.db count as data, even when that data.db is a single byte.
  const std::vector<Case> cases = {
      {"an empty folder", [](const std::filesystem::path&) {}, NewDataFolderStart::Made},
      {"killed once its settings were written", settingsUnder(chosen), NewDataFolderStart::TakenUp},
      {"killed before the rename of its store", storeUnder(chosen, false), NewDataFolderStart::TakenUp},
      {"the window's first start killed before its store", settingsUnder(defaultPassword), NewDataFolderStart::TakenUp},
      {"the window's first start killed before the rename of its store", storeUnder(defaultPassword, false),
       NewDataFolderStart::TakenUp},
      {"settings of a store that was moved away", storeUnder(defaultPassword, true), NewDataFolderStart::HoldsData},
      {"settings under another password", settingsUnder("someone else's"), NewDataFolderStart::HoldsData},
      {"a store", [](const std::filesystem::path& folder) { writeFileBytes(folder / kDatabaseFileName, "x"); },
       NewDataFolderStart::HoldsData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedWorkingDirectory folder;
    RecordingUi ui;
    c.leave(folder.path());
    // A missing settings file is recorded as an empty text, here and in the comparison below, so
    // the case that has none can share the check.
    const std::string settingsBefore =
        std::filesystem::exists(kSettingsFileName) ? readFileBytes(kSettingsFileName) : "";

    Session session(folder.path(), kMinKeyCost);
    const NewDataFolderStart start = session.startNewDataFolder(chosen);
    EXPECT_EQ(start, c.expected);
    if (start == NewDataFolderStart::HoldsData) {
      EXPECT_EQ(std::filesystem::exists(kSettingsFileName) ? readFileBytes(kSettingsFileName) : "", settingsBefore);
      // A refused folder must not leave a key in the session, even where the default password
      // would have opened the settings.
      EXPECT_TRUE(session.databaseKey().empty());
      // The remaining checks open the store, which a refused folder is not meant to allow.
      continue;
    }
    EXPECT_TRUE(openShowing(session, StoreOpening::FirstShow));
    EXPECT_EQ(selectAll(session.store().database(), "SELECT name FROM category"), (Rows{{"General"}}));
    session.closeStore();
    EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.texts());
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(session.checkProgramPassword(chosen));
    // Settings first written under the default password must have been moved to the chosen one, so
    // the default no longer opens them.
    EXPECT_FALSE(session.checkProgramPassword(defaultPassword));
    EXPECT_FALSE(std::filesystem::exists(session.newDatabasePath()));
  }
}

// Complete ones hold the database key, perhaps under an old password.
TEST_F(OpenStoreTest, LeftoverSettingsFilesAreRemovedAtStart) {
  writeFileBytes(std::string(kSettingsFileName) + ".tmp-AbC123", readFileBytes(kSettingsFileName));
  writeFileBytes(std::string(kSettingsFileName) + ".tmp-XXXXXX", "part");
  // Has the same ending but does not start with the settings file's name, so it must be kept.
  writeFileBytes("notes.tmp-AbC123", "the user's");
  // Building the session is enough to trigger the removal; nothing is loaded or opened.
  Session next(m_folder.path());
  EXPECT_FALSE(std::filesystem::exists(std::string(kSettingsFileName) + ".tmp-AbC123"));
  EXPECT_FALSE(std::filesystem::exists(std::string(kSettingsFileName) + ".tmp-XXXXXX"));
  EXPECT_EQ(readFileBytes("notes.tmp-AbC123"), "the user's");
  EXPECT_TRUE(std::filesystem::exists(kSettingsFileName));
}

// Random bytes, in a folder no build has sealed a settings file in, read as a
// file of the first form, which no marker fits: after three tries the damage
// is said; an intact sealed file is only ever "wrong".
TEST_F(OpenStoreTest, ThePasswordsTriedAtUnlockTellAWrongPasswordFromALikelyDamagedFile) {
  struct Case {
    std::string name;
    std::string bytes;  // empty: the file as the setup wrote it
    std::vector<PasswordCheck> expected;
  };
  std::string randomBytes(600, '\0');
  // A fixed seed gives the same 600 bytes in every run, as the standard defines the output of
  // mt19937. The cast below keeps the low eight bits of each number.
  std::mt19937 random(36);
  for (char& byte : randomBytes) byte = static_cast<char>(random());
  const std::vector<Case> cases = {
      {"intact", "", {PasswordCheck::Wrong, PasswordCheck::Wrong, PasswordCheck::Wrong, PasswordCheck::Wrong}},
      {"random bytes",
       randomBytes,
       {PasswordCheck::NoMatch, PasswordCheck::NoMatch, PasswordCheck::MaybeDamaged, PasswordCheck::MaybeDamaged}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This overwrites the file that SetUp wrote, so the intact case has to come first in the list.
    if (!c.bytes.empty()) writeFileBytes(kSettingsFileName, c.bytes);
    // The number of failed tries belongs to the session, so each case starts from none with a new
    // one.
    Session fresh(m_folder.path(), kMinKeyCost);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      // The fourth try shows that the answer stays at MaybeDamaged once the third has reached it,
      // and that an intact file does not drift there.
      EXPECT_EQ(fresh.tryUnlockPassword("guess " + std::to_string(i)), c.expected[i]) << "try " << i + 1;
    }
    if (c.bytes.empty()) {
      // Four wrong guesses must not keep the right password from fitting.
      EXPECT_EQ(fresh.tryUnlockPassword(fresh.programPassword()), PasswordCheck::Fits);
    }
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

// The secrets are kept in arrays on the stack, so that the test itself
// leaves no copy on the heap.
TEST_F(OpenStoreTest, AfterALockNoSecretIsLeftInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps copies of freed blocks this scan would count";
#endif
  ASSERT_TRUE(openShowing(session(), StoreOpening::FirstShow));
  // One more than the 120 characters of the key, so the array ends in a zero and strlen() works on
  // it in the last line.
  char key[121] = {};
  ASSERT_EQ(session().databaseKey().size(), 120u);
  std::memcpy(key, session().databaseKey().data(), 120);
  char program[] = "program password 7d2e9a4c1b8f3065";
  char smtp[] = "smtp password 4f1c9e27b8a3d605";
  char sms[] = "sms password a9e3b1d7c5f20468";
  char carddav[] = "dav 9Kq2xZ";  // short: a std::string would keep it inside its own object
  // Views into the arrays above, so the table adds no copies of the secrets.
  const struct {
    const char* name;
    std::string_view text;
  } secrets[] = {
      {"database key", std::string_view(key, 120)},
      {"program password", program},
      {"SMTP password", smtp},
      {"SMS password", sms},
      {"CardDAV password", carddav},
  };
  // Changes the password of the settings file first and that of the session second; the save and
  // the load below then both use the new one.
  session().changeProgramPassword(session().programPassword(), program);
  session().setProgramPassword(program);
  session().settings().smtpPassword = smtp;
  session().settings().smsPassword = sms;
  session().settings().carddavPassword = carddav;
  ASSERT_TRUE(session().saveSettings(session().programPassword()));
  // Saving and loading sends the secrets through the code that writes and reads the file, so
  // copies left behind in its buffers are looked for too.
  session().loadSettings(session().programPassword());
  for (const auto& secret : secrets) {
    // Without this check a scan that finds nothing at all would pass the test after the lock.
    ASSERT_GT(occurrencesInMemory(secret.text), 0) << secret.name << ": the scan finds what is there";
  }

  session().lock();
  EXPECT_FALSE(session().store().isConnected());
  // The test's own arrays still hold the texts at this point, so a count of 0 relies on the scan
  // leaving the stack out.
  for (const auto& secret : secrets) EXPECT_EQ(occurrencesInMemory(secret.text), 0) << secret.name;
  // strlen() is evaluated before memset() starts, so each text is measured while it is still
  // whole.
  for (char* text : {key, program, smtp, sms, carddav}) std::memset(text, 0, std::strlen(text));
}

}  // namespace
}  // namespace tolvane::test
