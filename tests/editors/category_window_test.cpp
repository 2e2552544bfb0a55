// The category name window on a real store, opened from a real main window.
#include <QTest>
#include <QTreeWidget>

#include "app/program_state.h"
#include "editors_fixture.h"

namespace tolvane::test {
namespace {

constexpr const char* kHashMessage = "The character '#' is not allowed";
constexpr const char* kExistsMessage = "Category already exists !";

class CategoryWindowTest : public EditorsTest {
protected:
  // Opened without a modal loop, as the main window's buttons prepare it.
  void Open(const std::string& action, const std::string& name = {}) {
    // PrepareForm comes before show, as a modal opening would do it; with an action alone the name
    // stays empty, which suits a new category.
    categoryWindow->PrepareForm(action, name);
    categoryWindow->show();
    // Messages recorded while preparing and showing are dropped, so a test counts just those that
    // its own input causes.
    ui.clear();
  }
  QPushButton* Action() const { return CategoryButton("BitBtnNewCategoryName"); }
  void ClickAction() const { QTest::mouseClick(Action(), Qt::LeftButton); }
};

TEST_F(CategoryWindowTest, TheActionButtonFollowsTheField) {
  Open(kFormActionNew);
  EXPECT_EQ(CategoryEdit()->text(), QString());
  EXPECT_FALSE(Action()->isEnabled());
  QTest::keyClicks(CategoryEdit(), QStringLiteral("x"));
  EXPECT_TRUE(Action()->isEnabled());
  QTest::keyClick(CategoryEdit(), Qt::Key_Backspace);
  EXPECT_FALSE(Action()->isEnabled());
}

TEST_F(CategoryWindowTest, EveryHashIsTakenOutWithOneMessage) {
  struct Case {
    const char* name;
    QString text;
    bool typed;  // otherwise pasted
    QString kept;
    bool told;
  };
  // Typing sends one key at a time, while insert hands over the whole text in one change. So "###"
  // pasted is one change with three hashes and must give one message, and "#x#y#" must keep "xy"
  // with one message too.
  const std::vector<Case> cases = {
      {"a, #, b typed", QStringLiteral("a#b"), true, QStringLiteral("ab"), true},
      {"### pasted", QStringLiteral("###"), false, QString(), true},
      {"hashes between letters pasted", QStringLiteral("#x#y#"), false, QStringLiteral("xy"), true},
      {"other punctuation and blanks stay", QStringLiteral(" Friends & co. "), false, QStringLiteral(" Friends & co. "),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(kFormActionNew);
    if (c.typed) {
      QTest::keyClicks(CategoryEdit(), c.text);
    } else {
      CategoryEdit()->insert(c.text);
    }
    EXPECT_EQ(CategoryEdit()->text(), c.kept);
    // The button follows what is left in the field, not what was entered: "###" leaves nothing, so
    // the button stays disabled.
    EXPECT_EQ(Action()->isEnabled(), !c.kept.isEmpty());
    EXPECT_EQ(ui.texts(), c.told ? std::vector<std::string>{kHashMessage} : std::vector<std::string>{});
    // Cancel hides the window again, so the next case starts from a fresh opening.
    QTest::mouseClick(CategoryButton("BitBtnCancel"), Qt::LeftButton);
  }
}

TEST_F(CategoryWindowTest, ANameOfTwentyFourCharactersIsStoredAndNoMoreCanBeTyped) {
  Open(kFormActionNew);
  // Of these 26 letters the 24th is "x", so "y" and "z" are dropped as they are typed.
  QTest::keyClicks(CategoryEdit(), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(CategoryEdit()->text(), QStringLiteral("abcdefghijklmnopqrstuvwx"));
  ClickAction();
  EXPECT_FALSE(categoryWindow->isVisible());
  // The names are expected sorted without regard to letter case: by character code "G" would come
  // before "a".
  EXPECT_EQ(StoredCategoryNames(), (std::vector<std::string>{"abcdefghijklmnopqrstuvwx", "General"}));
}

TEST_F(CategoryWindowTest, ANameEqualToAStoredOneInAnyLetterCaseIsRefused) {
  AddCategory("Friends");
  Refill();
  struct Case {
    const char* action;
    std::string category, typed;
  };
  // A rename is also checked against the category's own name, so "Friends" to "Friends" or to
  // "friends" is refused just like a clash with "General".
  const std::vector<Case> cases = {
      {kFormActionNew, "", "general"},           {kFormActionNew, "", "FRIENDS"},
      {kFormActionUpdate, "Friends", "Friends"}, {kFormActionUpdate, "Friends", "friends"},
      {kFormActionUpdate, "Friends", "GENERAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.typed);
    Open(c.action, c.category);
    QTest::keyClicks(CategoryEdit(), QString::fromStdString(c.typed));
    ClickAction();
    EXPECT_EQ(ui.texts(), std::vector<std::string>{kExistsMessage});
    EXPECT_TRUE(categoryWindow->isVisible());
    // The refused text stays in the field, so the user can correct it instead of typing it again.
    EXPECT_EQ(CategoryEdit()->text().toStdString(), c.typed);
    EXPECT_EQ(StoredCategoryNames(), (std::vector<std::string>{"Friends", "General"}));
    QTest::mouseClick(CategoryButton("BitBtnCancel"), Qt::LeftButton);
  }
}

TEST_F(CategoryWindowTest, AddAndRenameFromTheMainWindowRebuildItsCategoriesButNotItsContacts) {
  AddCategory("Friends");
  const std::int32_t anna = AddContact({{ContactField::Name, "Anna"}}, {"General", "Friends"});
  AddContact({{ContactField::Name, "Bob"}});
  Refill();
  SelectCategory("Friends");

  // Blanks around a name are kept, and make a name other than "Friends".
  bool modal = WhileModal(
      *categoryWindow,
      [&] {
        EXPECT_EQ(categoryWindow->windowTitle(), QStringLiteral("Create a new category"));
        EXPECT_EQ(Action()->text(), QStringLiteral("Add"));
        QTest::keyClicks(CategoryEdit(), QStringLiteral(" Friends "));
        ClickAction();
      },
      [&] { QTest::mouseClick(MainButton("BitBtnAddCategory"), Qt::LeftButton); });
  // WhileModal returns true when its first callback ran inside a modal loop; without this check, a
  // button that opened nothing would skip the expectations in that callback.
  EXPECT_TRUE(modal);
  // The leading blank sorts before letters, which puts " Friends " ahead of "Friends" and makes it
  // row 0, the row expected to be selected below.
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{" Friends ", "Friends", "General"}));
  EXPECT_EQ(formMain->SelectedCategoryRow(), formMain->ListViewCategories->topLevelItem(0));
  EXPECT_EQ(CurrentCategoryName, " Friends ");
  // The new category holds no contacts, yet Anna is still listed: the contact list was left as it
  // was for "Friends". Refilling it for the new selection would have emptied it.
  EXPECT_EQ(ListedContactIds(), std::vector<std::int32_t>{anna});

  SelectCategory("Friends");
  modal = WhileModal(
      *categoryWindow,
      [&] {
        EXPECT_EQ(categoryWindow->windowTitle(), QStringLiteral("Modify 'Friends' category"));
        EXPECT_EQ(Action()->text(), QStringLiteral("Update"));
        // The old name is shown in the title and not put into the field, so a rename starts from
        // an empty text.
        EXPECT_EQ(CategoryEdit()->text(), QString());
        QTest::keyClicks(CategoryEdit(), QStringLiteral("Pals"));
        ClickAction();
      },
      [&] { QTest::mouseClick(MainButton("BitBtnModifyCategory"), Qt::LeftButton); });
  EXPECT_TRUE(modal);
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{" Friends ", "General", "Pals"}));
  // Anna was linked to "Friends" and not touched since, so finding "Pals" here shows that a rename
  // keeps the links to contacts.
  EXPECT_EQ(TCategory::GetCategoriesOfContact(anna).back().Name(), "Pals");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CategoryWindowTest, EveryOpeningStartsEmptyWithTheButtonDisabled) {
  AddCategory("Friends");
  Refill();
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  const std::vector<Way> ways = {
      {"Cancel", [&] { QTest::mouseClick(CategoryButton("BitBtnCancel"), Qt::LeftButton); }},
      {"title bar", [&] { categoryWindow->close(); }},
      {"Escape", [&] { QTest::keyClick(CategoryEdit(), Qt::Key_Escape); }},
      {"refused name, then Cancel",
       [&] {
         // setText replaces the name typed by the loop. "GENERAL" clashes with the stored
         // "General", so the window stays open and Cancel has something to close.
         CategoryEdit()->setText(QStringLiteral("GENERAL"));
         ClickAction();
         QTest::mouseClick(CategoryButton("BitBtnCancel"), Qt::LeftButton);
       }},
      {"success", [&] { ClickAction(); }},
  };
  for (const char* action : {kFormActionNew, kFormActionUpdate}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(action) + ", " + way.name);
      // The action is part of the name because a successful "new" leaves its category stored; the
      // later rename would be refused if it used the same name.
      const std::string name = std::string(action) + " " + way.name;
      // The constants are C strings, so one side is made a std::string to compare the characters
      // and not the pointers.
      Open(action, action == std::string(kFormActionUpdate) ? "Friends" : "");
      QTest::keyClicks(CategoryEdit(), QString::fromStdString(name));
      way.close();
      EXPECT_FALSE(categoryWindow->isVisible());
      // A successful rename has taken "Friends" out of the store; it is put back so that the
      // reopening below names a stored category.
      if (action == std::string(kFormActionUpdate) && way.name == std::string("success"))
        TAuxuliary::RenameCategory(name, "Friends");

      Open(action, "Friends");
      EXPECT_EQ(CategoryEdit()->text(), QString());
      EXPECT_FALSE(Action()->isEnabled());
      categoryWindow->close();
    }
  }
}

TEST_F(CategoryWindowTest, RenamingACategoryNoLongerStoredTellsTheUserAndClosesTheWindow) {
  AddCategory("Old");
  Refill();
  Open(kFormActionUpdate, "Old");
  // The category is removed behind the window's back: the window still holds "Old" as the name to
  // change, and the main window still lists it.
  TAuxuliary::RemoveCategory("Old");
  QTest::keyClicks(CategoryEdit(), QStringLiteral("New"));
  ClickAction();
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Category Old not found in the database."});
  EXPECT_FALSE(categoryWindow->isVisible());
  EXPECT_EQ(StoredCategoryNames(), std::vector<std::string>{"General"});
  // The main window listed "Old" after Refill, so its absence here shows that the failed rename
  // rebuilt the category list too.
  EXPECT_EQ(CategoryNames(), std::vector<std::string>{"General"});
}

}  // namespace
}  // namespace tolvane::test
