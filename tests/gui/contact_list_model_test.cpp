// The contacts list's model on its own: checks, ids and sorting, with the
// highlighted and selected rows following their contacts.
#include "gui/contact_list_model.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <string>
#include <vector>

#include "gui/model_checks.h"

namespace tolvane {
namespace {

// One contact to list. The texts are views, so they must point at storage that outlives the row;
// the tests pass string literals, which live for the whole run.
struct Row {
  std::int32_t id;
  std::vector<std::string_view> texts;
};

// Texts pair with fields by position. With the default fields, {7, {"bob", "Brown", "b"}} means
// contact 7 with name bob, surname Brown and nickname b.
ContactListing listing(const std::vector<Row>& rows, std::vector<ContactField> fields = ContactListing::shortFields()) {
  ContactListing listed(std::move(fields));
  for (const Row& row : rows) listed.append(row.id, row.texts);
  return listed;
}

class ContactListModelTest : public ::testing::Test {
protected:
  // No column starts out sorted, so each sort has something to move. Alice and alice differ only
  // in case, \xC3\x89 is É in UTF-8 and so lies beyond ASCII, and contact 9 has an empty nickname.
  void SetUp() override {
    model.setContacts(listing({{7, {"bob", "Brown", "b"}},
                               {3, {"Alice", "Cole", "a2"}},
                               {9, {"\xC3\x89mile", "Ames", ""}},
                               {4, {"alice", "Dunn", "a1"}}}));
  }

  // Reads through index() and data() as a view would, one entry per row in the present row order.
  std::vector<std::string> column(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < model.rowCount(); ++row)
      texts.push_back(model.index(row, column).data().toString().toStdString());
    return texts;
  }
  std::vector<std::int32_t> ids() const {
    std::vector<std::int32_t> ids;
    for (int row = 0; row < model.rowCount(); ++row) ids.push_back(model.index(row, 0).data(Qt::UserRole).toInt());
    return ids;
  }
  // Takes a position, not an id: after a sort the same number may reach another contact.
  void check(int row) { model.setData(model.index(row, 0), Qt::Checked, Qt::CheckStateRole); }

  ContactListModel model;
  // Made after the model, so that it watches every change the tests make.
  test::ModelChecks checks{&model};
};

TEST_F(ContactListModelTest, RowsShowTheirTextsIdsAndAnUncheckedBoxInTheFirstColumnOnly) {
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.columnCount(), 3);
  EXPECT_EQ(column(ContactListModel::kSurnameColumn), (std::vector<std::string>{"Brown", "Cole", "Ames", "Dunn"}));
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{7, 3, 9, 4}));
  EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // An invalid value, unlike Qt::Unchecked, is what keeps a view from drawing a box in this
  // column.
  EXPECT_FALSE(model.index(0, 1).data(Qt::CheckStateRole).isValid());
  EXPECT_FALSE(model.index(0, 1).data(Qt::UserRole).isValid());
  EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
  EXPECT_FALSE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
  EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
  EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Nickname"));
}

TEST_F(ContactListModelTest, ChecksAreReadInListOrderAndANewFillUnchecksAll) {
  // Row 2 is contact 9 and row 0 is contact 7. Checked in that order they still come back as 7, 9,
  // because the rows give the order.
  check(2);
  check(0);
  EXPECT_EQ(model.checkedIds(), (std::vector<std::int32_t>{7, 9}));
  EXPECT_TRUE(model.anyChecked());
  model.setAllChecked(true);
  EXPECT_EQ(model.checkedIds(), (std::vector<std::int32_t>{7, 3, 9, 4}));
  model.setAllChecked(false);
  EXPECT_FALSE(model.anyChecked());

  check(1);
  // Contact 3 was checked just before and is listed again, so this fails if checks are carried
  // over by id.
  model.setContacts(listing({{3, {"Alice", "Cole", "a2"}}}));
  EXPECT_FALSE(model.anyChecked());
  model.clear();
  EXPECT_EQ(model.rowCount(), 0);
  model.setAllChecked(true);  // nothing to check, nothing to fail
  EXPECT_EQ(model.checkedIds(), std::vector<std::int32_t>{});
}

TEST_F(ContactListModelTest, SortingOrdersByFoldedBytesAndMovesChecksAndSelectionWithTheirRows) {
  QItemSelectionModel selection(&model);
  // Row 0 is bob, id 7. The Rows flag selects across all columns, which selectedRows() needs, as
  // it returns only rows selected in full.
  selection.setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  check(2);  // Émile

  struct Step {
    const char* name;
    int column;
    bool ascending;
    std::vector<std::int32_t> ids;
  };
  // Each step starts from the order the one before left. Descending turns 3, 4, 7, 9 into 9, 7, 3,
  // 4 and not 9, 7, 4, 3, since the equal pair 3 and 4 is not reversed. By nickname the order is
  // "", a1, a2, b.
  const std::vector<Step> steps = {
      // Alice and alice compare equal; the sort keeps their order.
      {"name ascending, beyond ASCII last", ContactListModel::kNameColumn, true, {3, 4, 7, 9}},
      {"name descending", ContactListModel::kNameColumn, false, {9, 7, 3, 4}},
      {"nickname ascending, empty first", ContactListModel::kNicknameColumn, true, {9, 4, 3, 7}},
      {"surname ascending", ContactListModel::kSurnameColumn, true, {9, 7, 3, 4}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    model.sortByColumn(step.column, step.ascending);
    EXPECT_EQ(ids(), step.ids);
    EXPECT_EQ(model.checkedIds(), std::vector<std::int32_t>{9});
    EXPECT_EQ(selection.currentIndex().data(Qt::UserRole).toInt(), 7) << "bob stays highlighted";
    // Stops the test here on an empty selection, since constFirst() below needs an element.
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().constFirst().data(Qt::UserRole).toInt(), 7);
  }
  model.sortByColumn(5, true);  // no such column: nothing moves
  EXPECT_EQ(ids(), steps.back().ids);
}

TEST_F(ContactListModelTest, FurtherColumnsFollowTheFieldOrderAndShowOnlyTextsTheListingHolds) {
  // Name already has a column and Email is given twice, yet each appears once. City lands in
  // column 3 and Email in column 4, although Email was asked for first.
  model.setExtraFields({ContactField::Email, ContactField::City, ContactField::Name, ContactField::Email});
  ASSERT_EQ(model.fields(),
            (std::vector<ContactField>{ContactField::Name, ContactField::Surname, ContactField::Nickname,
                                       ContactField::City, ContactField::Email}));
  EXPECT_EQ(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Email"));
  // Listed before the columns were chosen: the new ones stay empty.
  EXPECT_EQ(column(4), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(column(ContactListModel::kSurnameColumn), (std::vector<std::string>{"Brown", "Cole", "Ames", "Dunn"}));

  // The listing holds email before city while the model shows city before email, so texts must be
  // matched by field: for bob, "Oslo" goes to column 3 and "b@x" to column 4.
  model.setContacts(listing({{7, {"bob", "b@x", "Oslo"}}, {3, {"Alice", "", "Bergen"}}, {9, {"Emil", "a@x", ""}}},
                            {ContactField::Name, ContactField::Email, ContactField::City}));
  EXPECT_EQ(column(3), (std::vector<std::string>{"Oslo", "Bergen", ""}));
  EXPECT_EQ(column(4), (std::vector<std::string>{"b@x", "", "a@x"}));
  EXPECT_EQ(column(ContactListModel::kSurnameColumn), (std::vector<std::string>{"", "", ""})) << "not listed this time";

  // No row has the id 42, so it leaves no trace in checkedIds().
  model.setCheckedIds({9, 42});
  // Column 4 is the email: "" for contact 3, then a@x for 9, then b@x for 7.
  model.sortByColumn(4, true);
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{3, 9, 7}));
  EXPECT_EQ(model.checkedIds(), std::vector<std::int32_t>{9});
  model.setExtraFields({});
  EXPECT_EQ(model.columnCount(), 3);
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{3, 9, 7})) << "the rows stay as they are";
}

}  // namespace
}  // namespace tolvane
