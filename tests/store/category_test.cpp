#include "store/category.h"

#include <gtest/gtest.h>

#include "store/contact.h"
#include "store/sqlite_db.h"
#include "store_fixture.h"

namespace tolvane::test {
namespace {

std::vector<std::string> Names(const std::vector<TCategory>& categories) {
  std::vector<std::string> names;
  for (const auto& category : categories) names.push_back(category.Name());
  return names;
}

using CategoryTest = StoreTest;

TEST_F(CategoryTest, AllCategoriesAreOrderedIgnoringAsciiCase) {
  for (const char* name : {"zoo", "Banana", "apple"}) TAuxuliary::AddCategory(name);
  const auto categories = TCategory::GetAllCategories();
  EXPECT_EQ(Names(categories), (std::vector<std::string>{"apple", "Banana", "General", "zoo"}));
  EXPECT_EQ(categories[2].Id(), 1);
}

TEST_F(CategoryTest, LookupByNameIsExactWhileExistsIgnoresCase) {
  const std::int32_t emile = TAuxuliary::AddCategory("Émile");
  TAuxuliary::AddCategory("O'Brien's");
  struct Case {
    const char* name;
    std::int32_t foundId;  // 0: none
    bool exists;
  };
  const std::vector<Case> cases = {
      {"General", 1, true},   {"general", 0, true}, {"GENERAL", 0, true},   {"Émile", emile, true},
      {"émile", 0, true},     {"ÉMILE", 0, true},   {"Emile", 0, false},    {"O'Brien's", 3, true},
      {"o'brien's", 0, true}, {"Gen%", 0, false},   {"General ", 0, false}, {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<TCategory> found = TCategory::GetCategoryByName(c.name);
    EXPECT_EQ(found ? found->Id() : 0, c.foundId);
    if (found) {
      EXPECT_EQ(found->Name(), c.name);
    }
    EXPECT_EQ(TAuxuliary::CategoryExists(c.name), c.exists);
  }
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(CategoryTest, ALookupThatMatchesSeveralRowsFindsNone) {
  TAuxuliary::AddCategory("Twin");
  TAuxuliary::AddCategory("Twin");
  EXPECT_FALSE(TCategory::GetCategoryByName("Twin").has_value());
}

TEST_F(CategoryTest, InsertTakesTheNextRowId) {
  for (int i = 2; i <= 7; ++i) TAuxuliary::AddCategory("c" + std::to_string(i));
  TCategory category("Eighth");
  category.Insert();
  EXPECT_EQ(category.Id(), 8);
  EXPECT_EQ(TCategory::GetCategoryByName("Eighth"), category);
}

TEST_F(CategoryTest, RenameStoresTheNewNameExactly) {
  const std::int32_t id = TAuxuliary::AddCategory("friends");
  TAuxuliary::RenameCategory("friends", "FrIeNdS 'n' Family");
  EXPECT_EQ(TCategory::GetCategoryByName("FrIeNdS 'n' Family"), TCategory("FrIeNdS 'n' Family", id));
  EXPECT_FALSE(TCategory::GetCategoryByName("friends").has_value());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(CategoryTest, RenameAndRemoveOfAnUnknownNameChangeNothing) {
  TAuxuliary::AddCategory("Friends");
  TAuxuliary::RenameCategory("friends", "Pals");
  TAuxuliary::RemoveCategory("Nobody");
  EXPECT_EQ(ui_.messages,
            (std::vector<RecordedMessage>{{MessageKind::Information, "Category friends not found in the database."},
                                          {MessageKind::Information, "Category Nobody not found in the database."}}));
  EXPECT_EQ(Names(TCategory::GetAllCategories()), (std::vector<std::string>{"Friends", "General"}));
}

class CategoryRemovalTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    friends_ = TAuxuliary::AddCategory("Friends");
    work_ = TAuxuliary::AddCategory("Work");
    both_ = TAuxuliary::AddContact(ContactTexts("Ann"),
                                   {TCategory("General", 1), TCategory("Friends", friends_), TCategory("Work", work_)});
    onlyFriends_ =
        TAuxuliary::AddContact(ContactTexts("Bob"), {TCategory("General", 1), TCategory("Friends", friends_)});
  }
  std::int32_t friends_ = 0, work_ = 0, both_ = 0, onlyFriends_ = 0;
};

TEST_F(CategoryRemovalTest, RemovingACategoryKeepsItsContactsAndTheirOtherCategories) {
  TAuxuliary::RemoveCategory("Friends");
  EXPECT_FALSE(TCategory::GetCategoryByName("Friends").has_value());
  EXPECT_EQ(SelectAll("SELECT count(*) FROM contact_has_category WHERE category_id = ?", {friends_}), (Rows{{"0"}}));
  EXPECT_EQ(Names(TContact::GetContactById(both_)->Categories()), (std::vector<std::string>{"General", "Work"}));
  EXPECT_EQ(Names(TContact::GetContactById(onlyFriends_)->Categories()), (std::vector<std::string>{"General"}));
  // With both gone, the next category is given Friends' id again; it starts empty.
  TAuxuliary::RemoveCategory("Work");
  EXPECT_EQ(TAuxuliary::AddCategory("Hobby"), friends_);
  EXPECT_TRUE(TContact::GetContactsOfCategory(friends_).empty());
}

TEST_F(CategoryRemovalTest, AFailedRemovalLeavesCategoryAndLinks) {
  TSqliteDB::Execute(
      "CREATE TEMP TRIGGER fail_unlink BEFORE DELETE ON contact_has_category "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  EXPECT_THROW(TAuxuliary::RemoveCategory("Work"), DatabaseError);
  TSqliteDB::Execute("DROP TRIGGER fail_unlink");
  EXPECT_EQ(TCategory::GetCategoryByName("Work"), TCategory("Work", work_));
  EXPECT_EQ(Names(TContact::GetContactById(both_)->Categories()),
            (std::vector<std::string>{"General", "Friends", "Work"}));
}

TEST_F(CategoryTest, WithoutConnection) {
  TSqliteDB::Disconnect();
  const std::string notConnected = "Query cannot be done since you are not connected with a database";
  EXPECT_TRUE(TCategory::GetAllCategories().empty());
  EXPECT_TRUE(TCategory::GetCategoriesOfContact(1).empty());
  EXPECT_EQ(ui_.messages, (std::vector<RecordedMessage>{{MessageKind::Plain, notConnected},
                                                        {MessageKind::Information, "No categories found."},
                                                        {MessageKind::Plain, notConnected},
                                                        {MessageKind::Information, "No categories found."}}));
  ui_.clear();
  EXPECT_FALSE(TCategory::GetCategoryByName("General").has_value());
  EXPECT_EQ(ui_.texts(), (std::vector<std::string>{notConnected}));
  ui_.clear();
  EXPECT_FALSE(TAuxuliary::CategoryExists("General"));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST(SameNameIgnoringCaseTest, FollowsUnicodeCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"General", "gEnErAl", true}, {"Émile", "émile", true},  {"ΣΟΦΙΑ", "σοφια", true},
      {"Straße", "STRASSE", false}, {"Emile", "Émile", false}, {"a", "a ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same);
  }
}

}  // namespace
}  // namespace tolvane::test
