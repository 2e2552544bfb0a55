#include "store/contact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "store/sqlite_db.h"
#include "store_fixture.h"

namespace tolvane::test {
namespace {

const TCategory kGeneral("General", 1);

std::vector<std::string> SortedNames(const std::vector<TContact>& contacts) {
  std::vector<std::string> names;
  for (const auto& contact : contacts) names.push_back(contact.Name());
  std::sort(names.begin(), names.end());
  return names;
}

using ContactTest = StoreTest;

TEST_F(ContactTest, EveryTextComesBackWhole) {
  TContactTexts texts = {"Zoë",         "O'Connor-Łukasiewicz",
                         "\"Zed\"",     "+44 20 7946 0958",
                         "+4477009000", "1 Rue d'Église\nApt 2",
                         "Zürich",      "Québec",
                         "日本",        "SW1A 1AA",
                         "zoe@ex.org",  "https://ex.org/~zoë?a=1&b='2'",
                         "Línea 1\n"};
  texts[12].resize(10000, 'c');
  texts[0] = std::string(300, 'n');  // beyond the declared 255
  const TCategory friends("Friends", TAuxuliary::AddCategory("Friends"));
  const std::int32_t id = TAuxuliary::AddContact(texts, {kGeneral, friends});

  std::optional<TContact> read = TContact::GetContactById(id);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->texts(), texts);
  EXPECT_EQ(read->Comments().size(), 10000u);
  EXPECT_EQ(read->Categories(), (std::vector<TCategory>{kGeneral, friends}));
  EXPECT_EQ(read->Category(1), friends);
  EXPECT_THROW(read->Category(2), std::out_of_range);
}

TEST_F(ContactTest, EmptyTextsAreStoredAsEmptyTexts) {
  const std::int32_t id = TAuxuliary::AddContact(TContactTexts{}, {kGeneral});
  EXPECT_EQ(SelectAll("SELECT count(*) FROM contact WHERE id = ? AND typeof(name) = 'text' AND typeof(comments) = "
                      "'text' AND typeof(zip) = 'text' AND length(name) = 0",
                      {id}),
            (Rows{{"1"}}));
  EXPECT_EQ(TContact::GetContactById(id)->texts(), TContactTexts{});
}

TEST_F(ContactTest, InsertWritesOneLinkPerCategory) {
  for (const char* name : {"a", "b"}) TAuxuliary::AddCategory(name);
  const TCategory friends("Friends", TAuxuliary::AddCategory("Friends"));
  ASSERT_EQ(friends.Id(), 4);
  TContact contact(ContactTexts("Ann"), {kGeneral, friends});
  contact.SetId(99);  // not used: the row id decides
  contact.Insert();
  EXPECT_EQ(contact.Id(), 1);
  EXPECT_EQ(SelectAll("SELECT contact_id, category_id FROM contact_has_category ORDER BY category_id"),
            (Rows{{"1", "1"}, {"1", "4"}}));
}

TEST_F(ContactTest, AFailedInsertLeavesNoContact) {
  TSqliteDB::Execute(
      "CREATE TEMP TRIGGER fail_link BEFORE INSERT ON contact_has_category WHEN NEW.category_id = 7 "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  EXPECT_THROW(TAuxuliary::AddContact(ContactTexts("Ann"), {kGeneral, TCategory("Broken", 7)}), DatabaseError);
  EXPECT_EQ(SelectAll("SELECT (SELECT count(*) FROM contact), (SELECT count(*) FROM contact_has_category)"),
            (Rows{{"0", "0"}}));
}

class TwoCategoriesTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    friends_ = TCategory("Friends", TAuxuliary::AddCategory("Friends"));
    ann_ = TAuxuliary::AddContact(ContactTexts("Ann"), {kGeneral, friends_});
    bob_ = TAuxuliary::AddContact(ContactTexts("Bob"), {kGeneral});
  }
  TCategory friends_{""};
  std::int32_t ann_ = 0, bob_ = 0;
};

TEST_F(TwoCategoriesTest, AContactIsListedInEachOfItsCategories) {
  EXPECT_EQ(SortedNames(TContact::GetContactsOfCategory(1)), (std::vector<std::string>{"Ann", "Bob"}));
  const auto friends = TContact::GetContactsOfCategory(friends_.Id());
  ASSERT_EQ(friends.size(), 1u);
  EXPECT_EQ(friends[0].Id(), ann_);
  EXPECT_EQ(friends[0].Categories(), (std::vector<TCategory>{kGeneral, friends_}));
}

TEST_F(TwoCategoriesTest, RemovingAContactTakesItOutOfEveryCategory) {
  TAuxuliary::RemoveContact(ann_);
  EXPECT_EQ(SortedNames(TContact::GetContactsOfCategory(1)), (std::vector<std::string>{"Bob"}));
  EXPECT_TRUE(TContact::GetContactsOfCategory(friends_.Id()).empty());
  EXPECT_EQ(SelectAll("SELECT count(*) FROM contact_has_category WHERE contact_id = ?", {ann_}), (Rows{{"0"}}));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(TwoCategoriesTest, ADeletedIdIsNotFound) {
  TAuxuliary::RemoveContact(bob_);
  EXPECT_FALSE(TContact::GetContactById(bob_).has_value());
  TAuxuliary::RemoveContact(bob_);
  EXPECT_EQ(ui_.messages,
            (std::vector<RecordedMessage>{{MessageKind::Information, "Contact not found in the database."}}));
  // The removed last id is given to the next contact, which starts with only its own categories.
  EXPECT_EQ(TAuxuliary::AddContact(ContactTexts("Cy"), {friends_}), bob_);
  EXPECT_EQ(TContact::GetContactById(bob_)->Categories(), (std::vector<TCategory>{friends_}));
}

TEST_F(TwoCategoriesTest, ReplaceSwapsTheContactInOneStep) {
  TContact replacement(ContactTexts("Ann", "Changed"), {friends_});
  const std::int32_t newId = TAuxuliary::ReplaceContact(ann_, replacement);
  EXPECT_FALSE(TContact::GetContactById(ann_).has_value());
  std::optional<TContact> read = TContact::GetContactById(newId);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Surname(), "Changed");
  EXPECT_EQ(read->Categories(), (std::vector<TCategory>{friends_}));
  EXPECT_EQ(SelectAll("SELECT count(*) FROM contact"), (Rows{{"2"}}));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(TwoCategoriesTest, AFailedReplaceLeavesTheOldContact) {
  const TContact before = *TContact::GetContactById(ann_);
  TSqliteDB::Execute(
      "CREATE TEMP TRIGGER fail_insert BEFORE INSERT ON contact BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  try {
    TAuxuliary::ReplaceContact(ann_, TContact(ContactTexts("Ann", "Changed"), {friends_}));
    FAIL() << "nothing thrown";
  } catch (const DatabaseError& error) {
    EXPECT_STREQ(error.what(), "disk full");
  }
  TSqliteDB::Execute("DROP TRIGGER fail_insert");
  EXPECT_EQ(TContact::GetContactById(ann_), before);
  EXPECT_EQ(SelectAll("SELECT count(*) FROM contact_has_category WHERE contact_id = ?", {ann_}), (Rows{{"2"}}));
}

TEST_F(TwoCategoriesTest, ReplacingAContactThatIsGoneKeepsTheEdits) {
  TAuxuliary::RemoveContact(bob_);
  const std::int32_t newId = TAuxuliary::ReplaceContact(bob_, TContact(ContactTexts("Bob", "Edited"), {kGeneral}));
  EXPECT_EQ(ui_.texts(), (std::vector<std::string>{"Contact not found in the database."}));
  EXPECT_EQ(TContact::GetContactById(newId)->Surname(), "Edited");
}

class SearchTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    friends_ = TCategory("Friends", TAuxuliary::AddCategory("Friends"));
    for (auto [name, email] : std::vector<std::pair<const char*, const char*>>{{"Anna", "anna@ex.org"},
                                                                               {"Jonathan", "jon@ex.org"},
                                                                               {"SUSANNE", "sue@ex.org"},
                                                                               {"Bob", "bob@annex.org"},
                                                                               {"O'Neil", "oneil@ex.org"},
                                                                               {"100% Joe", "joe@ex.org"}}) {
      TAuxuliary::AddContact(ContactTexts(name, "", email), {kGeneral, friends_});
    }
    TAuxuliary::AddContact(ContactTexts("Annabel", "", "annabel@ex.org"), {kGeneral});  // not a friend
  }
  TCategory friends_{""};
};

TEST_F(SearchTest, MatchesTheChosenColumnWithLike) {
  struct Case {
    const char* text;
    const char* column;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"an", "name", {"Anna", "Jonathan", "SUSANNE"}},
      {"AN", "name", {"Anna", "Jonathan", "SUSANNE"}},
      {"an", "email", {"Anna", "Bob"}},
      {"O'N", "name", {"O'Neil"}},
      {"'", "name", {"O'Neil"}},
      {"' OR 1=1 --", "name", {}},
      {"a%a", "name", {"Anna", "Jonathan"}},  // "%" stays a wildcard
      {"b_b", "name", {"Bob"}},               // and so does "_"
      {"0%", "name", {"100% Joe"}},
      {"", "name", {"100% Joe", "Anna", "Bob", "Jonathan", "O'Neil", "SUSANNE"}},
      {"Comment on Bob", "comments", {"Bob"}},
      {"xyz", "name", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.column);
    const auto found = TContact::SearchContacts(friends_.Id(), c.text, c.column);
    EXPECT_EQ(SortedNames(found), c.names);
    for (const auto& contact : found) EXPECT_EQ(contact.Categories(), (std::vector<TCategory>{kGeneral, friends_}));
  }
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(SearchTest, RefusesAnythingButTheThirteenColumns) {
  for (const char* column : {"id", "NAME", "name; DROP TABLE contact", "contact.name", "", "category_id"}) {
    SCOPED_TRACE(column);
    EXPECT_THROW(TContact::SearchContacts(1, "a", column), std::invalid_argument);
  }
  for (std::string_view column : kContactColumns) {
    SCOPED_TRACE(column);
    EXPECT_NO_THROW(TContact::SearchContacts(1, "a", std::string(column)));
  }
  EXPECT_EQ(SelectAll("SELECT count(*) FROM contact"), (Rows{{"7"}}));
}

// Lists read with one category query per listing must equal what reading each
// contact's categories on its own gives.
class ListingTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::vector<TCategory> all = {kGeneral};
    for (const char* name : {"Work", "Friends", "Family", "Chess"}) {
      all.emplace_back(name, TAuxuliary::AddCategory(name));
    }
    // Links are written in a scrambled order, and some contacts have none.
    for (int i = 0; i < 40; ++i) {
      std::vector<TCategory> categories;
      for (std::size_t k = 0; k < all.size(); ++k) {
        const TCategory& category = all[(k * 3 + static_cast<std::size_t>(i)) % all.size()];
        if ((i + static_cast<int>(category.Id())) % 3 != 0) categories.push_back(category);
      }
      TAuxuliary::AddContact(ContactTexts("Person" + std::to_string(i)), categories);
    }
    // A link left by an older version to a contact that no longer exists.
    TSqliteDB::Execute("INSERT INTO contact_has_category VALUES(999, 2)");
  }

  static void ExpectSameAsOneByOne(const std::vector<TContact>& listed, std::string_view idsSql, SqlArgs args) {
    std::vector<std::string> expectedIds, listedIds;
    for (const auto& row : SelectAll(idsSql, args)) expectedIds.push_back(row[0]);
    for (const auto& contact : listed) listedIds.push_back(std::to_string(contact.Id()));
    std::sort(expectedIds.begin(), expectedIds.end());
    std::sort(listedIds.begin(), listedIds.end());
    EXPECT_EQ(listedIds, expectedIds);
    for (const auto& contact : listed) {
      SCOPED_TRACE(contact.Name());
      EXPECT_EQ(std::optional<TContact>(contact), TContact::GetContactById(contact.Id()));
    }
  }
};

TEST_F(ListingTest, ListsCarryTheSameCategoriesAsOneByOneReads) {
  for (std::int32_t category = 1; category <= 6; ++category) {
    SCOPED_TRACE(category);
    ExpectSameAsOneByOne(TContact::GetContactsOfCategory(category),
                         "SELECT contact_id FROM contact_has_category WHERE category_id = ? AND contact_id < 999",
                         {category});
    ExpectSameAsOneByOne(TContact::SearchContacts(category, "1", "name"),
                         "SELECT contact_id FROM contact_has_category, contact WHERE id = contact_id AND "
                         "category_id = ? AND name LIKE '%1%'",
                         {category});
  }
  ExpectSameAsOneByOne(TContact::GetAllContacts(), "SELECT id FROM contact", {});
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ContactTest, WithoutConnection) {
  TSqliteDB::Disconnect();
  const RecordedMessage notConnected{MessageKind::Plain,
                                     "Query cannot be done since you are not connected with a database"};
  const RecordedMessage noContacts{MessageKind::Information, "No contacts found."};
  EXPECT_TRUE(TContact::GetContactsOfCategory(1).empty());
  EXPECT_TRUE(TContact::SearchContacts(1, "a", "name").empty());
  EXPECT_TRUE(TContact::GetAllContacts().empty());
  EXPECT_FALSE(TContact::GetContactById(1).has_value());
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{notConnected, noContacts, notConnected, noContacts,
                                                        notConnected, noContacts, notConnected, noContacts}));
  ui_.clear();
  TAuxuliary::RemoveContact(1);
  EXPECT_EQ(ui_.messages,
            (std::vector<RecordedMessage>{
                notConnected, noContacts, {MessageKind::Information, "Contact not found in the database."}}));
}

}  // namespace
}  // namespace tolvane::test
