// What the editing windows store, without the windows: the cases the windows
// cannot reach through their controls.
#include <gtest/gtest.h>

#include "store/contact_store.h"
#include "store/store_fixture.h"

namespace tolvane {
namespace {

class EditorActionsTest : public test::StoreTest {
protected:
  // Keeps the order allCategories gives, so the comparisons below check the order as well as the
  // names.
  std::vector<std::string> storedCategoryNames() {
    std::vector<std::string> names;
    for (const Category& category : store().allCategories()) names.push_back(category.name());
    return names;
  }
};

const char* modeName(EditMode mode) { return mode == EditMode::Create ? "Create" : "Update"; }

// The store starts with General alone. After "Work" is added, "WORK" is taken because the
// comparison ignores case, and renaming "Work" to "wORK" is refused too, although the only match
// is the category being renamed. "Work " passes with its trailing blank and is stored that way, so
// names are not trimmed. Renaming the unknown "Gone" reports NotFound and does not add "Back".
TEST_F(EditorActionsTest, CategoryNamesAreStoredOnlyForANewName) {
  struct Case {
    EditMode mode;
    std::string current, name;
    CategoryOutcome outcome;
    std::vector<std::string> stored;
  };
  // In order: each case starts from the store the one before left.
  const std::vector<Case> cases = {
      {EditMode::Create, "", "Work", CategoryOutcome::Done, {"General", "Work"}},
      {EditMode::Create, "", "", CategoryOutcome::EmptyName, {"General", "Work"}},
      {EditMode::Create, "", "WORK", CategoryOutcome::NameTaken, {"General", "Work"}},
      {EditMode::Update, "Work", "wORK", CategoryOutcome::NameTaken, {"General", "Work"}},
      {EditMode::Update, "Work", "Work ", CategoryOutcome::Done, {"General", "Work "}},
      {EditMode::Update, "Gone", "Back", CategoryOutcome::NotFound, {"General", "Work "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(modeName(c.mode)) + " '" + c.current + "' '" + c.name + "'");
    EXPECT_EQ(store().saveCategoryName(c.mode, c.current, c.name), c.outcome);
    EXPECT_EQ(storedCategoryNames(), c.stored);
  }
  // Refusals reach the caller as outcomes alone; none of them records a message.
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(EditorActionsTest, AContactKeepsTheCategoriesStillStoredAndOnlyUpdateReplacesIt) {
  store().addCategory("Friends");
  ContactTexts texts{};
  texts[0] = "Anna";
  // "Gone" was never added, so saving drops it without failing and the contact keeps two of the
  // three categories asked for.
  const std::int32_t anna = store().saveContact(EditMode::Create, 0, texts, {"General", "Gone", "Friends"}).id;
  std::optional<Contact> stored = store().contactById(anna);
  ASSERT_TRUE(stored.has_value());
  // Stops the test here if an entry is missing, since category(0) and category(1) are read next.
  ASSERT_EQ(stored->categories().size(), 2u);
  EXPECT_EQ(stored->category(0).name(), "General");
  EXPECT_EQ(stored->category(1).name(), "Friends");

  // Only Update touches the contact whose id it is given.
  texts[0] = "Bob";
  const std::int32_t bob = store().saveContact(EditMode::Create, anna, texts, {"General"}).id;
  EXPECT_TRUE(store().contactById(anna).has_value());
  texts[0] = "Anna Maria";
  // The replacement keeps the id, so anna still leads to the contact under its new name.
  const ReplaceResult replaced = store().saveContact(EditMode::Update, anna, texts, {"General"});
  EXPECT_TRUE(replaced.oldFound);
  EXPECT_EQ(replaced.id, anna);
  ASSERT_TRUE(store().contactById(anna).has_value());
  EXPECT_EQ(store().contactById(anna)->name(), "Anna Maria");
  EXPECT_EQ(store().contactById(bob)->name(), "Bob");
  EXPECT_TRUE(m_ui.messages.empty());
}

}  // namespace
}  // namespace tolvane
