// The contacts list's columns alone: the widths shared out in proportion, the
// further columns of the header's menu, and the layout as the settings keep it.
#include "gui/contact_columns.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTreeView>
#include <numeric>

#include "gui/contact_list_model.h"
#include "session_fixture.h"

namespace tolvane::test {
namespace {

// The settings name a field by its enum value, so the expected texts are built from the enum and
// follow it if its order changes.
std::string number(ContactField field) { return std::to_string(static_cast<int>(field)); }

// A shown list with its model and its columns, driven as a user would: by resizing the list,
// moving a header edge or triggering the header menu's actions.
class ContactColumnsTest : public SessionTest {
protected:
  // The member initialisers have run before this body, so ContactColumns is already there when the
  // list gets its model. The restoring test below does it the other way round, with the model set
  // first.
  ContactColumnsTest() {
    list.setModel(&model);
    // Otherwise Qt itself would give the spare width to the last column, and the sums would no
    // longer show how ContactColumns shares it.
    list.header()->setStretchLastSection(false);
    list.resize(600, 300);
    list.show();
  }

  std::vector<int> widths() const {
    std::vector<int> shown;
    for (int column = 0; column < model.columnCount(); ++column) shown.push_back(list.columnWidth(column));
    return shown;
  }
  // The trigger flips the action's check mark, so choosing a shown column again hides it. A failed
  // ASSERT leaves only this helper, not the test that called it.
  void choose(const char* action) const {
    QAction* found = list.findChild<QMenu*>("contactColumnMenu")->findChild<QAction*>(action);
    ASSERT_NE(found, nullptr) << action;
    found->trigger();
  }

  ContactListModel model;
  QTreeView list;
  // Declared last because members are made in the order of declaration, and this one is given the
  // list and the model.
  ContactColumns& columns = *new ContactColumns(list, model);
};

TEST_F(ContactColumnsTest, SharesTheWidthInProportionNeverBelowTheFirstWidths) {
  const int wide = list.viewport()->width();
  const std::vector<int> shared = widths();
  // The sum has to match to the pixel, so what rounding leaves over must go to some column.
  EXPECT_EQ(std::accumulate(shared.begin(), shared.end(), 0), wide);
  // In hundredths, to stay with whole numbers: first widths of 110 and 100 give 11000 / 100 = 110.
  // The 2 allows for rounding to pixels.
  EXPECT_NEAR(shared[0] * 100 / shared[2], 110 * 100 / 100, 2) << "in the first widths' proportions";

  list.resize(150, 300);
  // The first widths need 110 + 110 + 100 = 320 pixels, more than the 150 given.
  EXPECT_EQ(widths(), (std::vector<int>{110, 110, 100})) << "a narrow list scrolls rather than squeezing";

  // The user drags an edge: from now on those proportions are kept.
  list.resize(600, 300);
  list.header()->resizeSection(0, 300);
  EXPECT_EQ(columns.proportions()[0], 300);
  list.resize(700, 300);
  const std::vector<int> kept = widths();
  const std::vector<int>& proportions = columns.proportions();
  // Divided as doubles, since whole-number division would drop the very fraction that is compared.
  EXPECT_NEAR(static_cast<double>(kept[0]) / kept[1], static_cast<double>(proportions[0]) / proportions[1], 0.05);
}

TEST_F(ContactColumnsTest, TheHeadersMenuShowsAndHidesFurtherColumns) {
  QSignalSpy changed(&columns, &ContactColumns::columnsChanged);
  // Email is chosen before city, yet city must come first among the further columns.
  choose("showColumn_email");
  choose("showColumn_city");
  // In the order of the fields, whatever the order chosen.
  ASSERT_EQ(model.fields().size(), 5u);
  EXPECT_EQ(model.fields()[3], ContactField::City);
  EXPECT_EQ(model.fields()[4], ContactField::Email);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(columns.proportions().size(), 5u);
  EXPECT_EQ(columns.proportions()[4], ContactColumns::kExtraColumnWidth);

  choose("showColumn_email");  // unchecked by the trigger
  ASSERT_EQ(model.fields().size(), 4u);
  EXPECT_EQ(model.fields()[3], ContactField::City);
  columns.showColumn(ContactField::Name, false);
  EXPECT_EQ(model.fields().size(), 4u) << "the first columns always show";
  // Two signals for showing and one for hiding email; the refused hiding of the name column sends
  // none.
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(ContactColumnsTest, RestoresAndRemembersTheLayoutAsTheSettingsKeepIt) {
  struct Case {
    const char* name;
    std::string shown;
    std::string widths;
    std::string rememberedShown;
    std::string rememberedWidths;
  };
  const std::string email = number(ContactField::Email);
  const std::string city = number(ContactField::City);
  // In the first case the fields come back in field order while the widths stay by position. In
  // the second, three first columns and email make four, so the four widths fit once 999 and x are
  // dropped. One bad width, as in 0,110,100, discards the whole list of widths.
  const std::vector<Case> cases = {
      {"columns and widths as kept", email + "," + city, "200,100,100,50,50", city + "," + email, "200,100,100,50,50"},
      {"a number no field has is passed over", " " + email + ",999,x", "200,100,100,50", email, "200,100,100,50"},
      {"widths of another count are left", "", "1,2", "", "110,110,100"},
      {"a width out of range is left", "", "0,110,100", "", "110,110,100"},
      {"nothing kept: the first layout", "", "", "", "110,110,100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContactListModel freshModel;
    QTreeView freshList;
    freshList.setModel(&freshModel);
    ContactColumns fresh(freshList, freshModel);
    Settings& settings = session->settings();
    settings.windowContactColumnsShown = c.shown;
    settings.windowContactColumnWidths = c.widths;
    fresh.restore(settings);
    // Emptied between the two calls, so what is compared below can only have come from remember.
    settings.windowContactColumnsShown.clear();
    settings.windowContactColumnWidths.clear();
    fresh.remember(settings);
    EXPECT_EQ(settings.windowContactColumnsShown, c.rememberedShown);
    EXPECT_EQ(settings.windowContactColumnWidths, c.rememberedWidths);
    // The menu's check mark must follow the restored columns too, or the next trigger would do the
    // opposite of what the user sees.
    EXPECT_EQ(freshList.findChild<QAction*>("showColumn_email")->isChecked(),
              c.rememberedShown.find(email) != std::string::npos);
  }
}

}  // namespace
}  // namespace tolvane::test
