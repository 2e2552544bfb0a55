/*
 * Checks how the store is created, keyed and opened. The first group starts with a store already
 * created and connected, and looks at its schema, its saved key and the refusal to create it
 * again. The `OpenStoreTest` group starts with a settings file alone, so that it shows when
 * opening creates a store, when it asks and when it leaves everything as it was. The tests compare
 * the key in memory, the settings file, the database file and the recorded messages, since a store
 * is of use only with the key that it was made with.
 */
#include "store/store_opening.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "settings/settings_store.h"
#include "store/sqlite_db.h"
#include "store_fixture.h"
#include "support/write_failure.h"

namespace tolvane::test {
namespace {

using CreateDatabaseTest = StoreTest;

// Compares the schema text character by character, so even the double spaces before NOT NULL
// count. A change to a create statement has to be made here as well.
TEST_F(CreateDatabaseTest, SchemaHoldsTheCreateTextsAsWritten) {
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
  // SQLite stores no SQL text for the indexes it makes by itself, such as the one behind the
  // two-column primary key, so the filter leaves them out. Row order is the order of creation,
  // which `expected` follows.
  EXPECT_EQ(SelectAll("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"), expected);
  EXPECT_EQ(SelectAll("SELECT id, name FROM category"), (Rows{{"1", "General"}}));
  EXPECT_EQ(SelectAll("SELECT count(*) FROM contact"), (Rows{{"0"}}));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(CreateDatabaseTest, SavedKeyIsTheKeyTheFileWasOpenedWith) {
  const std::string usedKey = DatabaseKey;
  TSqliteDB::Disconnect();
  // With the key in memory emptied, only the settings file can bring it back. Connecting and
  // reading afterwards shows that the saved key opens the file too.
  DatabaseKey.clear();
  TAuxuliary::LoadSettings(CurrentProgramPassword);
  EXPECT_EQ(DatabaseKey, usedKey);
  TSqliteDB::Connect(kDatabaseFileName);
  EXPECT_EQ(SelectAll("SELECT name FROM category"), (Rows{{"General"}}));
}

TEST_F(CreateDatabaseTest, NextCategoryAfterGeneralGetsId2) {
  // A NULL id lets SQLite choose the largest id plus one. General has 1, so Friends gets 2.
  EXPECT_EQ(TSqliteDB::Execute("INSERT INTO category VALUES(NULL, 'Friends')"), 2);
}

TEST_F(CreateDatabaseTest, RefusesToTruncateTheOpenStore) {
  TSqliteDB::Execute("INSERT INTO category VALUES(NULL, 'Friends')");
  const std::string key = DatabaseKey;
  // The store is still connected here, so this call may only report. Both categories, General and
  // Friends, must still be counted afterwards, and the key must not have been replaced.
  TAuxuliary::CreateDatabase();
  EXPECT_EQ(ui_.texts(), (std::vector<std::string>{"Database already connected"}));
  EXPECT_EQ(DatabaseKey, key);
  EXPECT_EQ(SelectAll("SELECT count(*) FROM category"), (Rows{{"2"}}));
}

TEST(GenerateDatabaseKeyTest, KeysAreLongUniformAndDistinct) {
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::set<std::string> keys;
  std::map<char, int> counts;
  constexpr int kKeys = 1000;
  // 1000 keys of 120 characters make 120,000 draws, about 1,935 for each of the 62 characters.
  // That is enough to see a skew in the distribution.
  for (int i = 0; i < kKeys; ++i) {
    std::string key = TAuxuliary::GenerateDatabaseKey();
    ASSERT_EQ(key.size(), 120u);
    ASSERT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
    for (char c : key) ++counts[c];
    keys.insert(key);
  }
  // The set drops duplicates, so a repeated key would make it smaller than the number of keys
  // drawn.
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(kKeys));
  EXPECT_EQ(counts.size(), alphabet.size());
  // Taking bytes modulo 62 without rejection favours the first eight
  // characters by a quarter; their mean stays within a few percent of the rest.
  double first = 0, rest = 0;
  // A byte has 256 values, and 256 = 4 * 62 + 8, so a plain modulo would give the first eight
  // characters 5 chances each against 4 for the others: a ratio of 1.25. A uniform draw strays
  // from 1.0 by about one percent at this sample size, so the tolerance of 0.08 separates the two
  // clearly.
  for (std::size_t i = 0; i < alphabet.size(); ++i) (i < 8 ? first : rest) += counts[alphabet[i]];
  EXPECT_NEAR((first / 8) / (rest / 54), 1.0, 0.08);
}

// Starts with settings but no database. The folder is the first member, so it is the working
// directory before `SetUp` writes the settings file, and it is removed only after `TearDown` has
// closed the store.
class OpenStoreTest : public ::testing::Test {
protected:
  void SetUp() override { TAuxuliary::WriteInitialSettings(kSettingsFileName, CurrentProgramPassword); }
  void TearDown() override { TAuxuliary::CloseStore(); }

  ScopedWorkingDirectory folder_;
  RecordingUi ui_;
};

TEST_F(OpenStoreTest, FirstShowCreatesAMissingStore) {
  EXPECT_TRUE(TAuxuliary::OpenStore(StoreOpening::FirstShow));
  EXPECT_TRUE(std::filesystem::exists(kDatabaseFileName));
  EXPECT_EQ(SelectAll("SELECT id, name FROM category"), (Rows{{"1", "General"}}));
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.questions.empty());  // no store was made before: nothing to ask
}

TEST_F(OpenStoreTest, FirstShowOpensAnExistingStoreWithoutANewKey) {
  TAuxuliary::CreateDatabase();
  TSqliteDB::Execute("INSERT INTO category VALUES(NULL, 'Friends')");
  TAuxuliary::CloseStore();
  const std::string key = DatabaseKey;
  // Equal bytes later on show that opening did not save the settings again, not even with the same
  // key.
  const std::string settings = ReadFileBytes(kSettingsFileName);

  EXPECT_TRUE(TAuxuliary::OpenStore(StoreOpening::FirstShow));
  EXPECT_EQ(DatabaseKey, key);
  EXPECT_EQ(ReadFileBytes(kSettingsFileName), settings);
  EXPECT_EQ(SelectAll("SELECT name FROM category ORDER BY id"), (Rows{{"General"}, {"Friends"}}));
}

TEST_F(OpenStoreTest, AStoreMadeBeforeAndMissingNowIsOnlyReplacedWhenTheUserSaysSo) {
  TAuxuliary::CreateDatabase();
  TAuxuliary::CloseStore();
  const std::string key = DatabaseKey;
  // The file is moved instead of deleted, so that it can be put back to show that its key still
  // fits.
  std::filesystem::rename(kDatabaseFileName, "moved.db");
  ui_.clear();

  // This one answer is used up by the next question. The opening after the file is put back finds
  // a store and needs no answer.
  ui_.answerNext(false);
  EXPECT_FALSE(TAuxuliary::OpenStore(StoreOpening::FirstShow));
  EXPECT_EQ(ui_.questions, std::vector<std::string>{kMissingStoreQuestion});
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{{MessageKind::Plain, "Database not found"},
                                                        {MessageKind::Information, "DB not connected"}}));
  EXPECT_FALSE(std::filesystem::exists(kDatabaseFileName));
  // The key must survive a No: if it were replaced, the moved file could no longer be opened.
  EXPECT_EQ(DatabaseKey, key);

  // Put back, it opens with the key it always had.
  std::filesystem::rename("moved.db", kDatabaseFileName);
  EXPECT_TRUE(TAuxuliary::OpenStore(StoreOpening::FirstShow));
  TAuxuliary::CloseStore();

  std::filesystem::remove(kDatabaseFileName);
  // After a Yes the lost store is given up: a new key is made, and the new store holds General
  // alone.
  ui_.answerNext(true);
  EXPECT_TRUE(TAuxuliary::OpenStore(StoreOpening::FirstShow));
  EXPECT_NE(DatabaseKey, key);
  EXPECT_EQ(SelectAll("SELECT id, name FROM category"), (Rows{{"1", "General"}}));
}

TEST_F(OpenStoreTest, ActivateNeverCreates) {
  // The same starting state makes `FirstShow` create a store, so the refusal here comes from the
  // `Activate` mode alone.
  EXPECT_FALSE(TAuxuliary::OpenStore(StoreOpening::Activate));
  EXPECT_FALSE(std::filesystem::exists(kDatabaseFileName));
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{{MessageKind::Plain, "Database not found"},
                                                        {MessageKind::Information, "DB not connected"}}));
}

TEST_F(OpenStoreTest, ActivateKeepsAnOpenConnection) {
  ASSERT_TRUE(TAuxuliary::OpenStore(StoreOpening::FirstShow));
  // The result stays on its first row as a marker that later work on the connection would disturb.
  TResultSet* rows = TSqliteDB::Query("SELECT name FROM category");
  EXPECT_TRUE(TAuxuliary::OpenStore(StoreOpening::Activate));
  EXPECT_FALSE(rows->AtEnd());  // nothing ran: the same connection, the same rows
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(OpenStoreTest, ActivateOpensAClosedStore) {
  ASSERT_TRUE(TAuxuliary::OpenStore(StoreOpening::FirstShow));
  TAuxuliary::CloseStore();
  EXPECT_FALSE(TSqliteDB::IsConnected());
  EXPECT_TRUE(TAuxuliary::OpenStore(StoreOpening::Activate));
  TAuxuliary::CloseStore();
  TAuxuliary::CloseStore();  // closing a closed store says nothing
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(OpenStoreTest, AKeyThatCannotBeSavedLeavesNoStore) {
  const std::string key = DatabaseKey;
  {
    // The settings cannot be written (as on a full disk): the save reports it.
    test::ScopedFileSizeLimit full(0);
    EXPECT_FALSE(TAuxuliary::OpenStore(StoreOpening::FirstShow));
  }
  // The limit stops files from growing, not from being made, so an empty database file could still
  // be left behind. This checks that none is.
  EXPECT_FALSE(std::filesystem::exists(kDatabaseFileName));
  EXPECT_EQ(DatabaseKey, key);
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{{MessageKind::Error, "File IO error"},
                                                        {MessageKind::Information, "DB not connected"}}));

  // The settings cannot be read: the save refuses to replace them.
  ui_.clear();
  std::filesystem::remove(kSettingsFileName);
  // A folder under the settings file's name cannot be read as a file, whatever rights the test
  // runs with.
  std::filesystem::create_directory(kSettingsFileName);
  EXPECT_FALSE(TAuxuliary::OpenStore(StoreOpening::FirstShow));
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{{MessageKind::Error, "File IO error"},
                                                        {MessageKind::Information, "DB not connected"}}));
  // The folder must still be there, since settings that cannot be read must not be overwritten.
  EXPECT_TRUE(std::filesystem::is_directory(kSettingsFileName));
  EXPECT_FALSE(std::filesystem::exists(kDatabaseFileName));
  EXPECT_EQ(DatabaseKey, key);
  EXPECT_FALSE(TSqliteDB::IsConnected());
}

TEST_F(OpenStoreTest, AFileThatCannotBeCreatedChangesNothing) {
  std::filesystem::create_directory(kDatabaseFileName);  // no file can be made in its place
  const std::string key = DatabaseKey;
  const std::string settings = ReadFileBytes(kSettingsFileName);
  // This failure reaches the caller as an exception, not as a message, which is why no message is
  // expected below. The key and the settings file must keep their old values, as a new key without
  // a store would be of no use.
  EXPECT_THROW(TAuxuliary::CreateDatabase(), std::system_error);
  EXPECT_EQ(DatabaseKey, key);
  EXPECT_EQ(ReadFileBytes(kSettingsFileName), settings);
  EXPECT_FALSE(TSqliteDB::IsConnected());
  EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
}  // namespace tolvane::test
