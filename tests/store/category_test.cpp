/*
 * Runs the contact store's category operations against the database of the StoreTest fixture:
 * adding, listing, lookup, renaming and removal. The tests count on a fresh store that already
 * holds General with id 1, so the categories they add get ids from 2 upwards. Plain rename and
 * removal are tested apart from the checked variants, which apply the naming rules and return a
 * CategoryOutcome that categoryOutcomeMessage turns into text. Several tests end by checking that
 * m_ui.messages is empty, since the store answers through return values and exceptions. The last
 * test covers the case-insensitive name comparison by itself.
 */
#include "store/category.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/contacts_sort.h"
#include "store/contact.h"
#include "store/database.h"
#include "store/store_fixture.h"

namespace tolvane::test {
namespace {

// Keeps the order of the input, so comparing the result with a list checks order as well as
// content.
std::vector<std::string> names(const std::vector<Category>& categories) {
  std::vector<std::string> names;
  for (const auto& category : categories) names.push_back(category.name());
  return names;
}

using CategoryTest = StoreTest;

// Plain byte order would put the capitals first: Banana, General, apple, zoo. General, with id 1,
// lands at index 2, so ids play no part in the order.
TEST_F(CategoryTest, AllCategoriesAreOrderedIgnoringAsciiCase) {
  for (const char* name : {"zoo", "Banana", "apple"}) store().addCategory(name);
  const auto categories = store().allCategories();
  EXPECT_EQ(names(categories), (std::vector<std::string>{"apple", "Banana", "General", "zoo"}));
  EXPECT_EQ(categories[2].id(), 1);
}

// The store orders categories as the lists order names, by the user's
// collation: accents beside their letters, numbers by value.
TEST_F(CategoryTest, CategoriesSortAsTheListsSortNames) {
  const std::vector<std::string> added = {"Zack", "\xC3\xA9mile", "anna", "Team 10", "Team 9", "\xC3\x89MILE"};
  for (const std::string& name : added) store().addCategory(name);
  std::vector<std::string> stored = names(store().allCategories());
  // The copy starts in the store's order and the sort is stable, so names that compare equal stay
  // where the store put them and cannot make the two lists differ.
  std::vector<std::string> listed = stored;
  std::stable_sort(listed.begin(), listed.end(),
                   [](const std::string& a, const std::string& b) { return compareContactTexts(a, b, true) < 0; });
  EXPECT_EQ(stored, listed);
  // By bytes both checks would fail: the accented letter starts with 0xC3, above the Z of Zack,
  // and the 1 of "Team 10" comes before the 9 of "Team 9".
  EXPECT_LT(std::find(stored.begin(), stored.end(), "\xC3\xA9mile"), std::find(stored.begin(), stored.end(), "Zack"));
  EXPECT_LT(std::find(stored.begin(), stored.end(), "Team 9"), std::find(stored.begin(), stored.end(), "Team 10"));
}

TEST_F(CategoryTest, LookupByNameIsExactWhileExistsIgnoresCase) {
  const std::int32_t emile = store().addCategory("Émile");
  store().addCategory("O'Brien's");
  struct Case {
    const char* name;
    std::int32_t foundId;  // 0: none
    bool exists;
  };
  // O'Brien's is the second category added after General, hence id 3. A quote in the name does no
  // harm, % is not a wildcard, a trailing space counts, and so does an accent: Emile is not Émile
  // even when case is ignored.
  const std::vector<Case> cases = {
      {"General", 1, true},   {"general", 0, true}, {"GENERAL", 0, true},   {"Émile", emile, true},
      {"émile", 0, true},     {"ÉMILE", 0, true},   {"Emile", 0, false},    {"O'Brien's", 3, true},
      {"o'brien's", 0, true}, {"Gen%", 0, false},   {"General ", 0, false}, {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Category> found = store().categoryByName(c.name);
    EXPECT_EQ(found ? found->id() : 0, c.foundId);
    if (found) {
      EXPECT_EQ(found->name(), c.name);
    }
    EXPECT_EQ(store().categoryExists(c.name), c.exists);
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

// addCategory accepts a name that is already stored. The lookup then returns an empty optional
// instead of picking one of the two rows.
TEST_F(CategoryTest, ALookupThatMatchesSeveralRowsFindsNone) {
  store().addCategory("Twin");
  store().addCategory("Twin");
  EXPECT_FALSE(store().categoryByName("Twin").has_value());
}

TEST_F(CategoryTest, InsertTakesTheNextRowId) {
  // General has id 1 and the loop fills 2 to 7, which leaves 8 for the insert below.
  for (int i = 2; i <= 7; ++i) {
    // Appended, not a literal prepended to a temporary: GCC 12 at -O3 warns
    // falsely on that (-Wrestrict).
    std::string name = "c";
    name += std::to_string(i);
    store().addCategory(name);
  }
  Category category("Eighth");
  // The object is built without an id; insertCategory writes the new row's id back into it.
  store().insertCategory(category);
  EXPECT_EQ(category.id(), 8);
  EXPECT_EQ(store().categoryByName("Eighth"), category);
}

TEST_F(CategoryTest, RenameStoresTheNewNameExactly) {
  const std::int32_t id = store().addCategory("friends");
  // The unchecked rename keeps the row's id and changes just its name, with quotes and mixed case
  // stored as given.
  EXPECT_EQ(store().renameCategory("friends", "FrIeNdS 'n' Family"), CategoryOutcome::Done);
  EXPECT_EQ(store().categoryByName("FrIeNdS 'n' Family"), Category("FrIeNdS 'n' Family", id));
  EXPECT_FALSE(store().categoryByName("friends").has_value());
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(CategoryTest, RenameAndRemoveOfAnUnknownNameChangeNothing) {
  store().addCategory("Friends");
  // The unchecked rename matches the old name exactly, so "friends" does not reach "Friends".
  EXPECT_EQ(store().renameCategory("friends", "Pals"), CategoryOutcome::NotFound);
  EXPECT_EQ(store().removeCategory("Nobody"), CategoryOutcome::NotFound);
  EXPECT_TRUE(m_ui.messages.empty());
  EXPECT_EQ(names(store().allCategories()), (std::vector<std::string>{"Friends", "General"}));
}

// Ann is in General, Friends and Work, Bob in General and Friends. Friends thus has a contact that
// keeps another added category and one that is left with General alone.
class CategoryRemovalTest : public StoreTest {
protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the base version has to be called explicitly,
    // before store() is used.
    StoreTest::SetUp();
    m_friends = store().addCategory("Friends");
    m_work = store().addCategory("Work");
    m_both = store().addContact(contactTexts("Ann"),
                                {Category("General", 1), Category("Friends", m_friends), Category("Work", m_work)});
    m_onlyFriends = store().addContact(contactTexts("Bob"), {Category("General", 1), Category("Friends", m_friends)});
  }
  std::int32_t m_friends = 0, m_work = 0, m_both = 0, m_onlyFriends = 0;
};

TEST_F(CategoryRemovalTest, RemovingACategoryKeepsItsContactsAndTheirOtherCategories) {
  EXPECT_EQ(store().removeCategory("Friends"), CategoryOutcome::Done);
  EXPECT_FALSE(store().categoryByName("Friends").has_value());
  // Reads the link table itself. A row left behind here would attach its contact to whichever
  // category is given this id later.
  EXPECT_EQ(selectAll(database(), "SELECT count(*) FROM contact_has_category WHERE category_id = ?", {m_friends}),
            (Rows{{"0"}}));
  EXPECT_EQ(names(store().contactById(m_both)->categories()), (std::vector<std::string>{"General", "Work"}));
  EXPECT_EQ(names(store().contactById(m_onlyFriends)->categories()), (std::vector<std::string>{"General"}));
  // With both gone, the next category is given Friends' id again; it starts empty.
  EXPECT_EQ(store().removeCategory("Work"), CategoryOutcome::Done);
  // The next id follows the highest one in use. With Friends (2) and Work (3) removed that is
  // General's 1, so Hobby gets 2; had Work stayed, it would get 4.
  EXPECT_EQ(store().addCategory("Hobby"), m_friends);
  EXPECT_TRUE(store().contactsOfCategory(m_friends).empty());
}

TEST_F(CategoryRemovalTest, AFailedRemovalLeavesCategoryAndLinks) {
  // The trigger fires per deleted link row, so the category removed must have a contact; Ann is in
  // Work. ABORT undoes just the failing statement, so anything the removal changed before it must
  // be rolled back by the store.
  database().execute(
      "CREATE TEMP TRIGGER fail_unlink BEFORE DELETE ON contact_has_category "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  EXPECT_THROW((void)store().removeCategory("Work"), DatabaseError);
  database().execute("DROP TRIGGER fail_unlink");
  EXPECT_EQ(store().categoryByName("Work"), Category("Work", m_work));
  // A contact's categories are expected here in the order of their ids 1, 2, 3, not in the name
  // order of allCategories().
  EXPECT_EQ(names(store().contactById(m_both)->categories()), (std::vector<std::string>{"General", "Friends", "Work"}));
}

TEST_F(CategoryTest, WithoutConnection) {
  database().disconnect();
  EXPECT_THROW((void)store().allCategories(), NotConnectedError);
  EXPECT_THROW((void)store().categoriesOfContact(1), NotConnectedError);
  EXPECT_THROW((void)store().categoryByName("General"), NotConnectedError);
  // Unlike the reads above, this one does not throw without a connection, so false does not prove
  // that the name is free.
  EXPECT_FALSE(store().categoryExists("General"));
  EXPECT_TRUE(m_ui.messages.empty());
}

// Each case starts from General, Friends and Work.
TEST_F(CategoryTest, TheRulesOfARenameOrRemoval) {
  struct Case {
    const char* name;
    CategoryAction action;
    std::string category, newName;
    CategoryOutcome outcome;
    std::string message;
    std::vector<std::string> stored;
  };
  // General is recognised in any letter case. The check for a taken name includes the category
  // itself, so Work cannot become "work" through the checked rename. EmptyName gives no message
  // text, just as Done does.
  const std::vector<Case> cases = {
      {"rename", CategoryAction::Rename, "Work", "Job", CategoryOutcome::Done, "", {"Friends", "General", "Job"}},
      {"remove", CategoryAction::Remove, "Work", "", CategoryOutcome::Done, "", {"Friends", "General"}},
      {"General is not renamed",
       CategoryAction::Rename,
       "General",
       "Main",
       CategoryOutcome::IsGeneral,
       "General category cannot be changed. (Main category).",
       {"Friends", "General", "Work"}},
      {"nor removed, in any letter case",
       CategoryAction::Remove,
       "gENERAL",
       "",
       CategoryOutcome::IsGeneral,
       "General category cannot be deleted. (Main category).",
       {"Friends", "General", "Work"}},
      {"a name taken in another letter case",
       CategoryAction::Rename,
       "Work",
       "FRIENDS",
       CategoryOutcome::NameTaken,
       "Category already exists !",
       {"Friends", "General", "Work"}},
      {"its own name is taken too",
       CategoryAction::Rename,
       "Work",
       "work",
       CategoryOutcome::NameTaken,
       "Category already exists !",
       {"Friends", "General", "Work"}},
      {"an empty name",
       CategoryAction::Rename,
       "Work",
       "",
       CategoryOutcome::EmptyName,
       "",
       {"Friends", "General", "Work"}},
      {"an unknown category renamed",
       CategoryAction::Rename,
       "Gone",
       "Back",
       CategoryOutcome::NotFound,
       "Category Gone not found in the database.",
       {"Friends", "General", "Work"}},
      {"an unknown category removed",
       CategoryAction::Remove,
       "Gone",
       "",
       CategoryOutcome::NotFound,
       "Category Gone not found in the database.",
       {"Friends", "General", "Work"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the previous case left, such as Job after the first rename, and keeps General,
    // whose id is 1.
    database().execute("DELETE FROM category WHERE id > 1");
    store().addCategory("Friends");
    store().addCategory("Work");
    const CategoryOutcome outcome = c.action == CategoryAction::Remove
                                        ? store().removeCategoryChecked(c.category)
                                        : store().renameCategoryChecked(c.category, c.newName);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(categoryOutcomeMessage(outcome, c.action, c.category), c.message);
    EXPECT_EQ(names(store().allCategories()), c.stored);
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST(SameNameIgnoringCaseTest, FollowsUnicodeCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Case is ignored beyond ASCII, as the Greek pair shows, but ß is not expanded to SS. Accents
  // and trailing spaces still tell names apart.
  const std::vector<Case> cases = {
      {"General", "gEnErAl", true}, {"Émile", "émile", true},  {"ΣΟΦΙΑ", "σοφια", true},
      {"Straße", "STRASSE", false}, {"Emile", "Émile", false}, {"a", "a ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same);
  }
}

}  // namespace
}  // namespace tolvane::test
