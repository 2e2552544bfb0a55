// What the editing windows store, without the windows: the cases the windows
// cannot reach through their controls.
#include "editors/editor_actions.h"

#include <gtest/gtest.h>

#include "app/program_state.h"
#include "settings/settings_store.h"
#include "store/sqlite_db.h"
#include "store/store_opening.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace tolvane {
namespace {

// Gives each test a store of its own with "General" in it and no main window, so the saving
// functions are called with arguments that no control would send.
class EditorActionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TAuxuliary::writeInitialSettings(kSettingsFileName, CurrentProgramPassword);
    TAuxuliary::createDatabase();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs without a
    // store.
    ASSERT_TRUE(Database::isConnected());
    m_ui.clear();
  }
  // TearDown runs before the members are destroyed, so the store is closed while m_folder and m_ui
  // still exist.
  void TearDown() override { TAuxuliary::closeStore(); }

  static std::vector<std::string> storedCategoryNames() {
    std::vector<std::string> names;
    for (const Category& category : Category::getAllCategories()) names.push_back(category.name());
    return names;
  }

  test::ScopedWorkingDirectory m_folder;
  test::RecordingUi m_ui;
};

TEST_F(EditorActionsTest, CategoryNamesAreStoredOnlyForAKnownActionAndANewName) {
  struct Case {
    const char* action;
    std::string current, name;
    bool done;
    std::vector<std::string> messages, stored;
  };
  // In order: each case starts from the store the one before left.
  const std::vector<Case> cases = {
      {kFormActionNew, "", "Work", true, {}, {"General", "Work"}},
      {kFormActionNew, "", "", false, {}, {"General", "Work"}},
      {"Remove", "Work", "Jobs", false, {}, {"General", "Work"}},
      {kFormActionNew, "", "WORK", false, {"Category already exists !"}, {"General", "Work"}},
      {kFormActionUpdate, "Work", "wORK", false, {"Category already exists !"}, {"General", "Work"}},
      {kFormActionUpdate, "Work", "Work ", true, {}, {"General", "Work "}},
  };
  // Only the messages are cleared between cases. "WORK" is refused because the first case stored
  // "Work", and the last case leaves "Work " because a trailing blank makes a different name. An
  // empty name and an unknown action fail without a message.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " '" + c.current + "' '" + c.name + "'");
    m_ui.clear();
    EXPECT_EQ(TAuxuliary::saveCategoryName(c.action, c.current, c.name), c.done);
    EXPECT_EQ(m_ui.texts(), c.messages);
    EXPECT_EQ(storedCategoryNames(), c.stored);
  }
}

TEST_F(EditorActionsTest, AContactKeepsTheCategoriesStillStoredAndOnlyUpdateReplacesIt) {
  TAuxuliary::addCategory("Friends");
  ContactTexts texts{};
  texts[0] = "Anna";
  // "Gone" is not in the store and is left out without an error, so three names give two
  // categories, in the order given.
  const std::int32_t anna = TAuxuliary::saveContact(kFormActionNew, 0, texts, {"General", "Gone", "Friends"});
  std::optional<Contact> stored = Contact::getContactById(anna);
  ASSERT_TRUE(stored.has_value());
  ASSERT_EQ(stored->categories().size(), 2u);
  EXPECT_EQ(stored->category(0).name(), "General");
  EXPECT_EQ(stored->category(1).name(), "Friends");

  // Only "Update" touches the contact whose id it is given.
  texts[0] = "Bob";
  // Anna's id is passed with the "new" action on purpose: it must be ignored, leaving Anna stored
  // and adding Bob beside her.
  const std::int32_t bob = TAuxuliary::saveContact(kFormActionNew, anna, texts, {"General"});
  EXPECT_TRUE(Contact::getContactById(anna).has_value());
  texts[0] = "Anna Maria";
  // The result is the id of the replacement, which is the one to use from here on; the lookup by
  // the old id finds nothing.
  const std::int32_t renewed = TAuxuliary::saveContact(kFormActionUpdate, anna, texts, {"General"});
  EXPECT_FALSE(Contact::getContactById(anna).has_value());
  ASSERT_TRUE(Contact::getContactById(renewed).has_value());
  EXPECT_EQ(Contact::getContactById(renewed)->name(), "Anna Maria");
  EXPECT_EQ(Contact::getContactById(bob)->name(), "Bob");
  EXPECT_TRUE(m_ui.messages.empty());
}

}  // namespace
}  // namespace tolvane
