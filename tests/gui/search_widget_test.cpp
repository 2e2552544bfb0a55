// The search row over the contacts list: filtering as the user types, the
// field and scope choices, Enter, Search and Reset, and the user's sort kept
// through them.

#include "gui/search_widget.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "gui/main_window_fixture.h"

namespace tolvane::test {
namespace {

class SearchWidgetTest : public MainWindowTest {
protected:
  // Five contacts are in General, Bob is in Work only and SUSANNE is in both, so a list of five,
  // or one with or without Bob, tells which scope was searched. The names mix letter case, accents
  // and an apostrophe for the cases below.
  void SetUp() override {
    start();
    ASSERT_FALSE(locked());
    addCategory("Work");
    addContact("Anna", "Smith", {"General"}, "anna@example.org");
    addContact("Jonathan", "Brown", {"General"}, "jb@example.org");
    addContact("SUSANNE", "O'Neil", {"General", "Work"}, "sus@example.org");
    addContact("Bob", "Bananas", {"Work"}, "bob@example.org");
    addContact("\xC3\x89MILIE", "Zola", {"General"}, "em@example.org");
    addContact("\xC5\x81ukasz", "Nowak", {"General"}, "ln@example.org");
    refill();
    selectCategory("General");
    // Drops whatever the setup itself said, so the tests can expect an empty message list.
    m_ui.clear();
  }

  QLineEdit* edit() const { return find<QLineEdit>("searchEdit"); }
  QComboBox* fieldCombo() const { return find<QComboBox>("searchByCombo"); }
  QComboBox* scopeCombo() const { return find<QComboBox>("searchScopeCombo"); }

  // Types as a user does, then lets the pause after the last key pass.
  void type(const QString& text) const {
    QTest::keyClicks(edit(), text);
    waitForTypingPause();
  }
  // qWait keeps the event loop running, which the widget's pause needs to come to its end; three
  // times the pause leaves room for a slow machine.
  void waitForTypingPause() const { QTest::qWait(SearchWidget::kTypingPause * 3); }

  // On a combo box that is not editable, setCurrentText picks the entry with exactly this text and
  // changes nothing when there is none, so a misspelt choice would leave the earlier one in force.
  void choose(const char* field, const char* scope) const {
    fieldCombo()->setCurrentText(QString::fromUtf8(field));
    scopeCombo()->setCurrentText(QString::fromUtf8(scope));
  }

  // Clicks the middle of the section, away from its borders, where a press would start a resize
  // instead of a sort. The position is relative to the header's viewport, which is therefore the
  // widget clicked.
  void clickHeader(int column) const {
    QHeaderView* header = contactList()->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
};

TEST_F(SearchWidgetTest, TypingFiltersAfterThePauseWithoutEnter) {
  QSignalSpy searches(form->findChild<SearchWidget*>(), &SearchWidget::searchChanged);
  edit()->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(edit(), QStringLiteral("bo"));
  // Not at each key: once, when the typing pauses.
  EXPECT_EQ(contactNames().size(), 5u);
  // Read before the event loop has run for the length of the pause, so a search here would mean
  // that a key press started it directly.
  EXPECT_EQ(searches.count(), 0);
  waitForTypingPause();
  EXPECT_EQ(searches.count(), 1);
  // Every category: Bob is only in Work.
  EXPECT_EQ(contactNames(), std::vector<std::string>{"Bob"});
  EXPECT_EQ(contactsCaption(), "Searching contacts in every category");
  EXPECT_TRUE(button("resetSearchButton")->isEnabled());

  // Emptying the box by hand shows the category again.
  QTest::keyClick(edit(), Qt::Key_Backspace);
  // The second of two backspaces, one for each letter of "bo", after which the box is empty.
  QTest::keyClick(edit(), Qt::Key_Backspace);
  waitForTypingPause();
  EXPECT_EQ(contactNames().size(), 5u);
  EXPECT_EQ(contactsCaption(), "Contacts in the 'General' category");
  EXPECT_FALSE(button("resetSearchButton")->isEnabled());
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SearchWidgetTest, FieldAndScopeChoicesNarrowTheSearch) {
  // The expected names are compared as a vector, so their order in the list counts as well as
  // their presence.
  struct Case {
    const char* name;
    const char* text;
    const char* field;
    const char* scope;
    std::vector<std::string> found;
    const char* caption;
  };
  const char* const every = "Searching contacts in every category";
  const char* const general = "Searching contacts in the 'General' category";
  // "an" is in Anna, Jonathan and SUSANNE whatever the letter case, and in Bob's surname Bananas;
  // only Anna's email holds it. In "j_n%an" the underscore stands for one character and the
  // percent sign for any run: J, o, n, "ath", "an" gives Jonathan.
  const std::vector<Case> cases = {
      {"all fields, all categories",
       "an",
       "All fields",
       "All categories",
       {"Anna", "Jonathan", "SUSANNE", "Bob"},
       every},
      {"all fields, this category", "an", "All fields", "This category", {"Anna", "Jonathan", "SUSANNE"}, general},
      {"by surname", "an", "Surname", "All categories", {"Bob"}, every},
      {"by email", "an", "Email", "All categories", {"Anna"}, every},
      {"an apostrophe is a plain character", "O'N", "Surname", "All categories", {"SUSANNE"}, every},
      {"accents aside", "emilie", "Name", "All categories", {"\xC3\x89MILIE"}, every},
      {"letters typed without their keys", "lukasz", "All fields", "This category", {"\xC5\x81ukasz"}, general},
      {"wildcards", "j_n%an", "Name", "All categories", {"Jonathan"}, every},
      {"nothing found", "zz", "Name", "All categories", {}, every},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    choose(c.field, c.scope);
    edit()->clear();
    // Return searches without the typing pause, so the list can be read right after the key.
    edit()->insert(QString::fromUtf8(c.text));
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(contactNames(), c.found);
    EXPECT_EQ(contactsCaption(), c.caption);
  }
  // A changed choice searches again at once.
  choose("Surname", "All categories");
  edit()->setText(QStringLiteral("an"));
  QTest::keyClick(edit(), Qt::Key_Return);
  ASSERT_EQ(contactNames(), std::vector<std::string>{"Bob"});
  // No key follows this choice or the next one: the list must change from the choice alone.
  // Surname found only Bob; all fields add the three first names, and the category scope then
  // takes Bob away again.
  fieldCombo()->setCurrentText(QStringLiteral("All fields"));
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"Anna", "Jonathan", "SUSANNE", "Bob"}));
  scopeCombo()->setCurrentText(QStringLiteral("This category"));
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"Anna", "Jonathan", "SUSANNE"}));
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SearchWidgetTest, TheFieldChoiceReadsAsWords) {
  // The positions are fixed here as well as the wording, so an entry added, removed or moved in
  // the list of fields fails this test.
  ASSERT_EQ(fieldCombo()->count(), 14);
  EXPECT_EQ(fieldCombo()->itemText(0), "All fields");
  EXPECT_EQ(fieldCombo()->itemText(5), "Cellphone");
  EXPECT_EQ(fieldCombo()->itemText(8), "State/Province");
  EXPECT_EQ(scopeCombo()->itemText(0), "All categories");
}

TEST_F(SearchWidgetTest, ResetAndACategoryClickShowTheCategoryAgain) {
  QTest::keyClicks(edit(), QStringLiteral("bo"));
  QTest::keyClick(edit(), Qt::Key_Return);
  ASSERT_EQ(contactNames(), std::vector<std::string>{"Bob"});
  EXPECT_EQ(button("resetSearchButton")->toolTip(),
            "Reset search. Shows again all the contacts of the category 'General'.");

  click("resetSearchButton");
  EXPECT_EQ(contactNames().size(), 5u);
  EXPECT_EQ(contactsCaption(), "Contacts in the 'General' category");
  EXPECT_TRUE(edit()->text().isEmpty());
  EXPECT_FALSE(button("resetSearchButton")->isEnabled());

  // A category click clears the search: neither the box nor the reset
  // button may still claim one.
  type(QStringLiteral("an"));
  // Four, not the five of the category: the search covers every category and finds Anna, Jonathan,
  // SUSANNE and Bob.
  ASSERT_EQ(contactNames().size(), 4u);
  selectCategory("Work");
  // Both contacts of Work match "an" as well, so it is the caption and the emptied box below that
  // show the search is gone.
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"SUSANNE", "Bob"}));
  EXPECT_EQ(contactsCaption(), "Contacts in the 'Work' category");
  EXPECT_EQ(edit()->text(), "");
  EXPECT_FALSE(button("resetSearchButton")->isEnabled());
}

TEST_F(SearchWidgetTest, TheUsersSortStaysThroughASearchAndItsReset) {
  clickHeader(MainWindow::kContactNameColumn);
  clickHeader(MainWindow::kContactNameColumn);  // descending
  // The accented names sort beside their plain letters: Ł between S and J, É between J and A.
  // Sorted by their bytes, both would come before SUSANNE in descending order.
  const std::vector<std::string> descending = {"SUSANNE", "\xC5\x81ukasz", "Jonathan", "\xC3\x89MILIE", "Anna"};
  ASSERT_EQ(contactNames(), descending);

  // Every category, every field: Bob by his surname.
  type(QStringLiteral("na"));
  // "na" is in Jonathan, Anna and Bananas, but not in SUSANNE, whose letters run "ANNE". The three
  // come in the descending order chosen before the search.
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"Jonathan", "Bob", "Anna"}));
  EXPECT_TRUE(contactList()->header()->isSortIndicatorShown());
  EXPECT_EQ(contactList()->header()->sortIndicatorOrder(), Qt::DescendingOrder);

  click("resetSearchButton");
  EXPECT_EQ(contactNames(), descending);
  EXPECT_TRUE(contactList()->header()->isSortIndicatorShown());
}

}  // namespace
}  // namespace tolvane::test
