// The category name window on a real store, opened from a real main window.
#include <QGroupBox>
#include <QTest>
#include <QTreeView>

#include "gui/editors_fixture.h"
#include "gui/main_window_fixture.h"

namespace tolvane::test {
namespace {

// Besides labelling the traces, this begins the names typed in the test of every opening, so that
// "New success" and "Update success" differ.
std::string modeName(EditMode mode) { return mode == EditMode::Create ? "New" : "Update"; }

constexpr const char* kHashMessage = "The character '#' is not allowed";
constexpr const char* kExistsMessage = "Category already exists !";

// The tests drive the category window in two ways: directly through open, or through the main
// window's buttons where the modal loop and the refreshed lists matter. Messages and questions go
// to a recording ui, which is given its answers before the step that asks.
class CategoryWindowTest : public EditorsTest {
protected:
  // Opened without a modal loop, as the main window's buttons prepare it.
  void open(EditMode mode, const std::string& name = {}) {
    categoryWindow->prepare(mode, name);
    categoryWindow->show();
    // What was recorded earlier is dropped, so a test can compare the whole list of messages with
    // its own.
    ui.clear();
  }
  QPushButton* actionButton() const { return categoryButton("newCategoryNameButton"); }
  void clickAction() const { QTest::mouseClick(actionButton(), Qt::LeftButton); }
};

TEST_F(CategoryWindowTest, TheActionButtonFollowsTheField) {
  open(EditMode::Create);
  EXPECT_EQ(categoryEdit()->text(), QString());
  EXPECT_FALSE(actionButton()->isEnabled());
  // The button is checked after each edit, so it has to follow the text both ways and not just
  // come on once.
  QTest::keyClicks(categoryEdit(), QStringLiteral("x"));
  EXPECT_TRUE(actionButton()->isEnabled());
  QTest::keyClick(categoryEdit(), Qt::Key_Backspace);
  EXPECT_FALSE(actionButton()->isEnabled());
}

TEST_F(CategoryWindowTest, EveryHashIsTakenOutWithOneMessage) {
  struct Case {
    const char* name;
    QString text;
    bool typed;  // otherwise pasted
    QString kept;
    bool told;
  };
  const std::vector<Case> cases = {
      {"a, #, b typed", QStringLiteral("a#b"), true, QStringLiteral("ab"), true},
      {"### pasted", QStringLiteral("###"), false, QString(), true},
      {"hashes between letters pasted", QStringLiteral("#x#y#"), false, QStringLiteral("xy"), true},
      {"other punctuation and blanks stay", QStringLiteral(" Friends & co. "), false, QStringLiteral(" Friends & co. "),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(EditMode::Create);
    if (c.typed) {
      // Keys arrive one at a time, so the "b" of "a#b" must still be taken after the hash was
      // removed.
      QTest::keyClicks(categoryEdit(), c.text);
    } else {
      // insert puts the whole text in as one change, as a paste does: "###" gives one message, not
      // three.
      categoryEdit()->insert(c.text);
    }
    EXPECT_EQ(categoryEdit()->text(), c.kept);
    EXPECT_EQ(actionButton()->isEnabled(), !c.kept.isEmpty());
    EXPECT_EQ(ui.texts(), c.told ? std::vector<std::string>{kHashMessage} : std::vector<std::string>{});
    // Cancel asks only while the field holds text. After "###" it is empty, so no answer is
    // prepared.
    if (!c.kept.isEmpty()) ui.answerNext(true);  // "Discard your changes?"
    QTest::mouseClick(categoryButton("cancelButton"), Qt::LeftButton);
  }
}

TEST_F(CategoryWindowTest, ANameOfTwentyFourCharactersIsStoredAndNoMoreCanBeTyped) {
  open(EditMode::Create);
  // 26 letters are typed; the field takes 24 and drops "y" and "z".
  QTest::keyClicks(categoryEdit(), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(categoryEdit()->text(), QStringLiteral("abcdefghijklmnopqrstuvwx"));
  clickAction();
  EXPECT_FALSE(categoryWindow->isVisible());
  // Names are listed without regard to letter case; by character code "General" would come before
  // a small "a".
  EXPECT_EQ(storedCategoryNames(), (std::vector<std::string>{"abcdefghijklmnopqrstuvwx", "General"}));
}

TEST_F(CategoryWindowTest, ANameEqualToAStoredOneInAnyLetterCaseIsRefused) {
  addCategory("Friends");
  refill();
  struct Case {
    EditMode mode;
    std::string category, typed;
  };
  // A rename is compared with the category's own name too: "Friends" to "friends" is refused,
  // although only the letter case changes.
  const std::vector<Case> cases = {
      {EditMode::Create, "", "general"},        {EditMode::Create, "", "FRIENDS"},
      {EditMode::Update, "Friends", "Friends"}, {EditMode::Update, "Friends", "friends"},
      {EditMode::Update, "Friends", "GENERAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(modeName(c.mode) + " " + c.typed);
    open(c.mode, c.category);
    QTest::keyClicks(categoryEdit(), QString::fromStdString(c.typed));
    clickAction();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kExistsMessage});
    // A refusal leaves the window open with the typed name in it, so the user can correct it, and
    // the store stays as it was.
    EXPECT_TRUE(categoryWindow->isVisible());
    EXPECT_EQ(categoryEdit()->text().toStdString(), c.typed);
    EXPECT_EQ(storedCategoryNames(), (std::vector<std::string>{"Friends", "General"}));
    ui.answerNext(true);  // "Discard your changes?"
    QTest::mouseClick(categoryButton("cancelButton"), Qt::LeftButton);
  }
}

// A category added becomes the chosen one; a renamed one stays chosen, so
// that Remove acts on the category the user chose.
TEST_F(CategoryWindowTest, AddAndRenameFromTheMainWindowKeepTheChosenCategoryAndItsContacts) {
  addCategory("Friends");
  // Anna is in "Friends" as well, so she shows later whether the contacts of a renamed category
  // stay with it.
  const std::int32_t anna = addContact({{ContactField::Name, "Anna"}}, {"General", "Friends"});
  addContact({{ContactField::Name, "Bob"}});
  refill();
  selectCategory("Friends");

  // Blanks around a name are kept, and make a name other than "Friends".
  bool modal = whileModal(
      *categoryWindow,
      [&] {
        // This runs while the button's click further down is still waiting on the modal window, so
        // it has to end with a step that closes the window.
        EXPECT_EQ(categoryWindow->windowTitle(), QStringLiteral("Create a new category"));
        EXPECT_EQ(actionButton()->text(), QStringLiteral("&Add"));
        QTest::keyClicks(categoryEdit(), QStringLiteral(" Friends "));
        clickAction();
      },
      [&] { QTest::mouseClick(mainButton("addCategoryButton"), Qt::LeftButton); });
  EXPECT_TRUE(modal);
  EXPECT_EQ(categoryNames(), (std::vector<std::string>{" Friends ", "Friends", "General"}));
  // The leading blank sorts the new name before "Friends", hence row 0.
  EXPECT_EQ(selectedRow(categoryList()), 0);
  EXPECT_EQ(formMain->currentCategoryName(), " Friends ");
  // The new category is selected and its caption shown: the contacts listed
  // are its own (none), not those of "Friends" shown before, which "Check
  // all" and "Remove" would otherwise act on.
  EXPECT_EQ(find<QGroupBox>(*formMain, "contactsGroup")->title(), "Contacts in the ' Friends ' category");
  EXPECT_EQ(listedContactIds(), std::vector<std::int32_t>{});

  // Adding moved the choice to " Friends ", so the category to rename has to be chosen again.
  selectCategory("Friends");
  modal = whileModal(
      *categoryWindow,
      [&] {
        EXPECT_EQ(categoryWindow->windowTitle(), QStringLiteral("Modify 'Friends' category"));
        EXPECT_EQ(actionButton()->text(), QStringLiteral("&Update"));
        // A rename starts from an empty field; the old name is shown in the title alone.
        EXPECT_EQ(categoryEdit()->text(), QString());
        QTest::keyClicks(categoryEdit(), QStringLiteral("Pals"));
        clickAction();
      },
      [&] { QTest::mouseClick(mainButton("modifyCategoryButton"), Qt::LeftButton); });
  EXPECT_TRUE(modal);
  EXPECT_EQ(categoryNames(), (std::vector<std::string>{" Friends ", "General", "Pals"}));
  EXPECT_EQ(store().categoriesOfContact(anna).back().name(), "Pals");
  EXPECT_EQ(formMain->currentCategoryName(), "Pals");
  // The choice follows the category, not its row: "Friends" stood at row 1, and as "Pals" it sorts
  // after "General" to row 2.
  EXPECT_EQ(selectedRow(categoryList()), 2);
  EXPECT_EQ(listedContactIds(), std::vector<std::int32_t>{anna});
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CategoryWindowTest, EveryOpeningStartsEmptyWithTheButtonDisabled) {
  addCategory("Friends");
  refill();
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  // Each way ends one opening with text in the field, so anything left behind would show at the
  // next one.
  const std::vector<Way> ways = {
      {"Cancel", [&] { QTest::mouseClick(categoryButton("cancelButton"), Qt::LeftButton); }},
      {"title bar", [&] { categoryWindow->close(); }},
      {"Escape", [&] { QTest::keyClick(categoryEdit(), Qt::Key_Escape); }},
      {"refused name, then Cancel",
       [&] {
         // "GENERAL" matches the stored "General" and is refused, which leaves the window open for
         // Cancel to close.
         categoryEdit()->setText(QStringLiteral("GENERAL"));
         clickAction();
         QTest::mouseClick(categoryButton("cancelButton"), Qt::LeftButton);
       }},
      {"success", [&] { clickAction(); }},
  };
  for (EditMode action : {EditMode::Create, EditMode::Update}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(modeName(action) + ", " + way.name);
      const std::string name = modeName(action) + " " + way.name;
      open(action, action == EditMode::Update ? "Friends" : "");
      QTest::keyClicks(categoryEdit(), QString::fromStdString(name));
      // The name is turned into a std::string so that texts are compared, not pointers. Only
      // success closes without a question, since it stores the name.
      if (way.name != std::string("success")) ui.answerNext(true);  // "Discard your changes?"
      way.close();
      EXPECT_FALSE(categoryWindow->isVisible());
      // The successful rename took "Friends" out of the store, so it is named back for the opening
      // that follows.
      if (action == EditMode::Update && way.name == std::string("success")) {
        ASSERT_EQ(store().renameCategory(name, "Friends"), CategoryOutcome::Done);
      }

      // The name is passed in both modes: even when given one, a new category's field must start
      // empty.
      open(action, "Friends");
      EXPECT_EQ(categoryEdit()->text(), QString());
      EXPECT_FALSE(actionButton()->isEnabled());
      // Nothing was typed this time, so closing needs no prepared answer.
      categoryWindow->close();
    }
  }
}

TEST_F(CategoryWindowTest, RenamingACategoryNoLongerStoredTellsTheUserAndClosesTheWindow) {
  addCategory("Old");
  refill();
  open(EditMode::Update, "Old");
  // The category is removed straight from the store while its window is open, so the main window's
  // list still shows "Old" until the failed rename.
  ASSERT_EQ(store().removeCategory("Old"), CategoryOutcome::Done);
  QTest::keyClicks(categoryEdit(), QStringLiteral("New"));
  clickAction();
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Category Old not found in the database."});
  EXPECT_FALSE(categoryWindow->isVisible());
  // The typed "New" must not be stored as a category of its own when there is nothing to rename.
  EXPECT_EQ(storedCategoryNames(), std::vector<std::string>{"General"});
  EXPECT_EQ(categoryNames(), std::vector<std::string>{"General"});
}

}  // namespace
}  // namespace tolvane::test
