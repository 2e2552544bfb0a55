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

class EditorActionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TAuxuliary::WriteInitialSettings(kSettingsFileName, CurrentProgramPassword);
    TAuxuliary::CreateDatabase();
    ASSERT_TRUE(TSqliteDB::IsConnected());
    ui_.clear();
  }
  void TearDown() override { TAuxuliary::CloseStore(); }

  static std::vector<std::string> StoredCategoryNames() {
    std::vector<std::string> names;
    for (const TCategory& category : TCategory::GetAllCategories()) names.push_back(category.Name());
    return names;
  }

  test::ScopedWorkingDirectory folder_;
  test::RecordingUi ui_;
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
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " '" + c.current + "' '" + c.name + "'");
    ui_.clear();
    EXPECT_EQ(TAuxuliary::SaveCategoryName(c.action, c.current, c.name), c.done);
    EXPECT_EQ(ui_.texts(), c.messages);
    EXPECT_EQ(StoredCategoryNames(), c.stored);
  }
}

TEST_F(EditorActionsTest, AContactKeepsTheCategoriesStillStoredAndOnlyUpdateReplacesIt) {
  TAuxuliary::AddCategory("Friends");
  TContactTexts texts{};
  texts[0] = "Anna";
  const std::int32_t anna = TAuxuliary::SaveContact(kFormActionNew, 0, texts, {"General", "Gone", "Friends"});
  std::optional<TContact> stored = TContact::GetContactById(anna);
  ASSERT_TRUE(stored.has_value());
  ASSERT_EQ(stored->Categories().size(), 2u);
  EXPECT_EQ(stored->Category(0).Name(), "General");
  EXPECT_EQ(stored->Category(1).Name(), "Friends");

  // Only "Update" touches the contact whose id it is given.
  texts[0] = "Bob";
  const std::int32_t bob = TAuxuliary::SaveContact(kFormActionNew, anna, texts, {"General"});
  EXPECT_TRUE(TContact::GetContactById(anna).has_value());
  texts[0] = "Anna Maria";
  const std::int32_t renewed = TAuxuliary::SaveContact(kFormActionUpdate, anna, texts, {"General"});
  EXPECT_FALSE(TContact::GetContactById(anna).has_value());
  ASSERT_TRUE(TContact::GetContactById(renewed).has_value());
  EXPECT_EQ(TContact::GetContactById(renewed)->Name(), "Anna Maria");
  EXPECT_EQ(TContact::GetContactById(bob)->Name(), "Bob");
  EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
}  // namespace tolvane
