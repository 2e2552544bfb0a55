// The main window as a new user meets it: a removal that can be undone, a
// search that stays what the screen says, the keyboard, and the user's own
// texts shown as typed.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <functional>

#include "build_settings.h"
#include "gui/main_window_fixture.h"

namespace tolvane::test {
namespace {

// Drives a real main window with key events and button clicks, then compares what the window shows
// with what the store holds. Before each test the window is started and unlocked, three contacts
// in overlapping categories are stored, General is selected and the recorded messages are dropped.
// Tests of an undo compare the store's contents before a removal and after the undo. Tests that
// leave the window replace its links with callbacks that note the call, and tests of remembered
// settings build the window anew and read it again.
class FirstHourTest : public MainWindowTest {
protected:
  void SetUp() override {
    // A fatal failure here only returns from SetUp, but googletest then leaves out the test body,
    // so no test runs on a locked window.
    start();
    ASSERT_FALSE(locked());
    addCategory("Friends");
    addCategory("Work");
    // All three are in General, Anna and Carl share Friends, and Bob and Carl share Work, so
    // removing either category cuts the links of two contacts. Only Anna has an email, which the
    // tests of columns and sorting count on.
    addContact("Anna", "Berg", {"General", "Friends"}, "anna@example.org");
    addContact("Bob", "Brown", {"General", "Work"});
    addContact("Carl", "Cole", {"General", "Friends", "Work"});
    refill();
    selectCategory("General");
    // Shortcuts reach only the active window.
    QApplication::setActiveWindow(form.get());
    // Drops what starting and filling may have recorded, so that a test expecting no message sees
    // only its own.
    m_ui.clear();
  }

  // Every stored contact as name and sorted category names: what an undo
  // must give back, whatever the new ids.
  std::vector<std::string> storeContents() const {
    std::vector<std::string> contents;
    for (const Contact& contact : store().allContacts()) {
      std::vector<std::string> names;
      for (const Category& category : contact.categories()) names.push_back(category.name());
      std::sort(names.begin(), names.end());
      std::string line = contact.name() + ":" + contact.email();
      for (const std::string& name : names) line += "," + name;
      contents.push_back(line);
    }
    std::sort(contents.begin(), contents.end());
    return contents;
  }

  QLineEdit* searchEdit() const { return find<QLineEdit>("searchEdit"); }
  // isVisibleTo() asks whether the panel would show if the form did, so the answer does not hang
  // on the form itself being on screen.
  bool undoShown() const { return find<QWidget>("undoPanel")->isVisibleTo(form.get()); }
  std::string undoText() const { return find<QLabel>("undoLabel")->text().toStdString(); }
  void key(QWidget* target, int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    QTest::keyClick(target, static_cast<Qt::Key>(keyCode), modifiers);
  }
};

// Each case removes something, checks the offer and takes it back by the button or by Ctrl+Z. The
// cases share one store, so each relies on the undo before it having restored everything.
TEST_F(FirstHourTest, WhatARemovalTookComesBackByUndoOrCtrlZ) {
  struct Case {
    const char* name;
    std::function<void()> remove;
    std::string offered;
    bool byKey;  // Ctrl+Z instead of the button
  };
  // The removals are only stored here. They run inside the loop, after the contents to compare
  // with have been taken.
  const std::vector<Case> cases = {
      {"one contact",
       [this] {
         checkContact("Bob");
         click("removeContactButton");
       },
       "1 contact removed", false},
      {"checked contacts across categories",
       [this] {
         // General holds all three contacts, hence the offered "3 contacts removed".
         click("checkAllButton");
         click("removeContactButton");
       },
       "3 contacts removed", true},
      {"a category with its links",
       [this] {
         // Friends holds Anna and Carl, so the undo has to bring back the category and both of its
         // links. Restoring the name alone would leave their lines in storeContents() without
         // "Friends".
         selectCategory("Friends");
         // The answer has to be ready before the click, because the question comes up while the
         // click is being handled.
         m_ui.answerNext(true);  // it holds contacts
         click("removeCategoryButton");
       },
       "Category \"Friends\" removed", false},
      {"the highlighted contact by the Delete key",
       [this] {
         // This case ticks no box: the current row alone tells the Delete key which contact is
         // meant.
         contactList()->setFocus();
         contactList()->setCurrentIndex(cell(contactList(), findRow(contactList(), "Anna")));
         key(contactList(), Qt::Key_Delete);
       },
       "1 contact removed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from the same list, as the third one moves to Friends.
    selectCategory("General");
    const std::vector<std::string> before = storeContents();
    const std::vector<std::string> categories = categoryNames();
    c.remove();
    // Without this a removal that did nothing would pass, since the contents would also be equal
    // after the undo.
    EXPECT_NE(storeContents(), before);
    // Fatal, because the steps below need an offer to take. It ends the whole test and not just
    // this case.
    ASSERT_TRUE(undoShown());
    EXPECT_EQ(undoText(), c.offered);
    EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
    if (c.byKey)
      key(form.get(), Qt::Key_Z, Qt::ControlModifier);
    else
      click("undoButton");
    EXPECT_EQ(storeContents(), before);
    // Compared apart from the contacts, since a category without contacts appears in none of their
    // lines.
    EXPECT_EQ(categoryNames(), categories);
    EXPECT_FALSE(undoShown());
    // Nothing is left to undo a second time.
    key(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(storeContents(), before);
  }
}

// A removal and its undo both refill the list. The search must survive both, so Bob comes back as
// the only row and not among all the contacts of General.
TEST_F(FirstHourTest, UndoAfterASearchListsTheSearchAgain) {
  QTest::keyClicks(searchEdit(), QStringLiteral("bo"));
  key(searchEdit(), Qt::Key_Return);
  ASSERT_EQ(contactNames(), (std::vector<std::string>{"Bob"}));
  checkContact("Bob");
  click("removeContactButton");
  // The search stays in force after its only match is gone: an empty list under the search
  // caption, not a return to the category.
  EXPECT_TRUE(contactNames().empty());
  EXPECT_EQ(searchEdit()->text(), "bo");
  EXPECT_EQ(contactsCaption(), "Searching contacts in every category");

  click("undoButton");
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"Bob"}));
  EXPECT_EQ(searchEdit()->text(), "bo");
  EXPECT_TRUE(button("resetSearchButton")->isEnabled());
}

// Two events withdraw the offer: a refill of the list, and the lock. After the refill Ctrl+Z must
// do nothing either, not merely lose its button.
TEST_F(FirstHourTest, TheUndoIsOfferedOnlyUntilTheNextChange) {
  checkContact("Anna");
  click("removeContactButton");
  ASSERT_TRUE(undoShown());
  // A contact saved by the details window refills the list.
  form->refillContacts();
  EXPECT_FALSE(undoShown());
  key(form.get(), Qt::Key_Z, Qt::ControlModifier);
  // Three contacts less Anna. An undo that still worked would make it 3.
  EXPECT_EQ(store().allContacts().size(), 2u);

  checkContact("Bob");
  click("removeContactButton");
  ASSERT_TRUE(undoShown());
  click("lockProgramButton");
  EXPECT_FALSE(undoShown());
}

// After an edit the list, the box and the caption still agree on the search;
// after a category removal the search is gone from all three.
TEST_F(FirstHourTest, TheSearchStaysWhatTheScreenSays) {
  QTest::keyClicks(searchEdit(), QStringLiteral("an"));
  key(searchEdit(), Qt::Key_Return);
  // Of the three contacts only Anna matches "an", and the lower-case text shows that case does not
  // count.
  ASSERT_EQ(contactNames(), (std::vector<std::string>{"Anna"}));

  form->refillContacts();
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"Anna"}));
  EXPECT_EQ(searchEdit()->text(), "an");
  EXPECT_EQ(contactsCaption(), "Searching contacts in every category");
  EXPECT_TRUE(button("resetSearchButton")->isEnabled());

  selectCategory("Work");
  QTest::keyClicks(searchEdit(), QStringLiteral("bo"));
  key(searchEdit(), Qt::Key_Return);
  // Work holds Bob and Carl, so its removal asks first, and the answer is set before the click.
  m_ui.answerNext(true);
  click("removeCategoryButton");
  EXPECT_EQ(searchEdit()->text(), "");
  EXPECT_FALSE(button("resetSearchButton")->isEnabled());
  // rfind() with position 0 matches only at the very start, so it serves as a "starts with". The
  // category name after the quote is left open, as the test does not fix which one is selected
  // after the removal.
  EXPECT_EQ(contactsCaption().rfind("Contacts in the '", 0), 0u) << contactsCaption();

  // Escape in the box clears the search.
  selectCategory("General");
  QTest::keyClicks(searchEdit(), QStringLiteral("carl"));
  key(searchEdit(), Qt::Key_Return);
  ASSERT_EQ(contactNames().size(), 1u);
  key(searchEdit(), Qt::Key_Escape);
  // Escape ends the search and lists the selected category again, here the three contacts of
  // General.
  EXPECT_EQ(contactNames().size(), 3u);
  EXPECT_EQ(searchEdit()->text(), "");
}

// Each link only counts its calls, and every case checks its count after one key press. The order
// of the cases matters: the first three share contactWindows and expect 1, 2 and 3, and the one
// that locks has to come last because the keys before it need an unlocked window.
TEST_F(FirstHourTest, ShortcutsReachTheirActions) {
  int contactWindows = 0, exports = 0, abouts = 0;
  MainWindow::Links links;
  links.showContactDialog = [&](EditMode, std::int32_t) { ++contactWindows; };
  links.showExportDialog = [&] { ++exports; };
  links.showAbout = [&] { ++abouts; };
  form->setLinks(links);
  struct Case {
    const char* name;
    // A function, so the widget is looked up when the case runs and not when the table is built.
    std::function<QWidget*()> target;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::function<bool()> happened;
  };
  QWidget* window = form.get();
  const std::vector<Case> cases = {
      {"Ctrl+N new contact", [&] { return window; }, Qt::Key_N, Qt::ControlModifier,
       [&] { return contactWindows == 1; }},
      {"F2 opens the highlighted contact", [&] { return static_cast<QWidget*>(contactList()); }, Qt::Key_F2,
       Qt::NoModifier, [&] { return contactWindows == 2; }},
      {"Enter opens the highlighted contact", [&] { return static_cast<QWidget*>(contactList()); }, Qt::Key_Return,
       Qt::NoModifier, [&] { return contactWindows == 3; }},
      {"Ctrl+E export", [&] { return window; }, Qt::Key_E, Qt::ControlModifier, [&] { return exports == 1; }},
      {"F1 about", [&] { return window; }, Qt::Key_F1, Qt::NoModifier, [&] { return abouts == 1; }},
      {"Ctrl+F the search box", [&] { return window; }, Qt::Key_F, Qt::ControlModifier,
       [&] { return QApplication::focusWidget() == searchEdit(); }},
      {"Ctrl+L locks", [&] { return window; }, Qt::Key_L, Qt::ControlModifier, [&] { return locked(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives F2 and Enter a current row to open, and puts the focus outside the search box so that
    // Ctrl+F has to move it.
    contactList()->setFocus();
    contactList()->setCurrentIndex(cell(contactList(), 0));
    key(c.target(), c.key, c.modifiers);
    EXPECT_TRUE(c.happened());
  }
  // While locked the shortcuts act on nothing behind the lock panel.
  key(window, Qt::Key_N, Qt::ControlModifier);
  // Still the 3 from Ctrl+N, F2 and Enter above. A shortcut that passed the lock would make it 4.
  EXPECT_EQ(contactWindows, 3);
}

// The current row and the selected rows are separate in Qt, and tabbing into a list can leave a
// current row with nothing selected. F2 must go by the current row, without a message that no
// contact is chosen.
TEST_F(FirstHourTest, TheRowOutlinedAfterTabbingIntoTheListIsTheOneF2Opens) {
  std::int32_t opened = 0;
  MainWindow::Links links;
  links.showContactDialog = [&](EditMode, std::int32_t id) { opened = id; };
  form->setLinks(links);
  contactList()->clearSelection();
  contactList()->setFocus(Qt::TabFocusReason);
  // As Tab leaves it: the first row outlined as current, none selected.
  contactList()->selectionModel()->setCurrentIndex(cell(contactList(), 0), QItemSelectionModel::NoUpdate);
  // Makes sure the situation is the intended one: with a row selected, the test would pass without
  // proving anything about the current row.
  ASSERT_TRUE(contactList()->selectionModel()->selectedRows().isEmpty());
  key(contactList(), Qt::Key_F2);
  // The first cell carries the contact's id under Qt::UserRole, the same number the link receives.
  EXPECT_EQ(opened, cell(contactList(), 0).data(Qt::UserRole).toInt());
  EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
}

// Qt takes a single "&" in a group box title as the mark of a shortcut letter and does not draw
// it, so the window has to double it. Both captions that carry a category name are checked, the
// plain one and the one of a search.
TEST_F(FirstHourTest, AnAmpersandInACategoryNameIsShownAsTyped) {
  addCategory("Fam\xC3\xADlia & Amigos");
  refill();
  selectCategory("Fam\xC3\xADlia & Amigos");
  const QString title = find<QGroupBox>("contactsGroup")->title();
  EXPECT_EQ(title.toStdString(), "Contacts in the 'Fam\xC3\xADlia && Amigos' category");  // "&&" draws one "&"
  find<QComboBox>("searchScopeCombo")->setCurrentIndex(1);                                // this category
  QTest::keyClicks(searchEdit(), QStringLiteral("x"));
  key(searchEdit(), Qt::Key_Return);
  EXPECT_EQ(contactsCaption(), "Searching contacts in the 'Fam\xC3\xADlia && Amigos' category");
}

// The second password is typed without emptying the box. That works only if the refused text is
// selected, so that the first key replaces it; otherwise the box would hold "wrong" followed by
// the right password and the window would stay locked.
TEST_F(FirstHourTest, AWrongPasswordIsSelectedSoTheNextTryReplacesIt) {
  click("lockProgramButton");
  ASSERT_TRUE(locked());
  auto* password = find<QLineEdit>("passwordEdit");
  QTest::keyClicks(password, QStringLiteral("wrong"));
  key(password, Qt::Key_Return);
  // The result is read only after this wait, since the password check need not be over when the
  // key press returns.
  waitForUnlock();
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"Wrong password"});
  // Passed with its length, so the conversion does not depend on a terminating zero.
  QTest::keyClicks(password, QString::fromUtf8(build::DefaultProgramPassword.data(),
                                               static_cast<qsizetype>(build::DefaultProgramPassword.size())));
  key(password, Qt::Key_Return);
  waitForUnlock();
  EXPECT_FALSE(locked());
}

// Adds columns through the header menu, then checks their order, texts, sorting and use in a
// search, and that a restart brings them back. The second half takes two of them away and restarts
// again, so a removal is shown to be remembered as well.
TEST_F(FirstHourTest, TheHeaderMenuShowsFurtherColumnsThatSortAndAreRemembered) {
  // The braces leave every field empty that is not set below. Dora's email sorts before Anna's,
  // because "@" comes before "n" in "a@" against "an".
  ContactTexts dora{};
  dora[static_cast<std::size_t>(ContactField::Name)] = "Dora";
  dora[static_cast<std::size_t>(ContactField::MobileTelephone)] = "+33 6 12 34 56 78";
  dora[static_cast<std::size_t>(ContactField::City)] = "Lyon";
  dora[static_cast<std::size_t>(ContactField::Email)] = "a@example.org";
  (void)store().saveContact(EditMode::Create, 0, dora, {"General"});
  refill();
  selectCategory("General");
  // A tick set before the columns change, to show below that rebuilding the columns keeps it.
  checkContact("Bob");

  QHeaderView* header = contactList()->header();
  auto* menu = find<QMenu>("contactColumnMenu");
  // Returns nothing, as the ASSERT macros require. It holds header and menu by reference, so once
  // they are set again after a restart it works on the new window.
  const auto choose = [&](const char* action) {
    // A right-click on the header opens the menu, which shows the columns
    // that are there as checked.
    const QPoint at(5, header->height() / 2);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &rightClick);
    // Visible right after sendEvent() returns, so the menu must open without blocking. A menu that
    // ran its own event loop would hold the test at the line above.
    ASSERT_TRUE(menu->isVisible());
    auto* item = form->findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_NE(item, nullptr) << action;
    item->trigger();
    // Triggering the action from code does not close the menu, so it is hidden here for the next
    // right-click to open it afresh.
    menu->hide();
  };
  const auto headers = [&] {
    std::vector<std::string> texts;
    for (int c = 0; c < contactList()->model()->columnCount(); ++c)
      texts.push_back(contactList()->model()->headerData(c, Qt::Horizontal).toString().toStdString());
    return texts;
  };

  EXPECT_EQ(headers(), (std::vector<std::string>{"Name", "Surname", "Nickname"}));
  choose("showColumn_email");
  choose("showColumn_city");
  choose("showColumn_mobiletelephone");
  // In field order, whatever the order chosen; the texts come with them.
  ASSERT_EQ(headers(), (std::vector<std::string>{"Name", "Surname", "Nickname", "Cellphone", "City", "Email"}));
  // The rows are Anna, Bob, Carl and Dora. With three fixed columns, the further ones take 3 for
  // the cellphone, 4 for the city and 5 for the email.
  EXPECT_EQ(column(contactList(), 5), (std::vector<std::string>{"anna@example.org", "", "", "a@example.org"}));
  EXPECT_EQ(column(contactList(), 4), (std::vector<std::string>{"", "", "", "Lyon"}));
  EXPECT_EQ(column(contactList(), 3), (std::vector<std::string>{"", "", "", "+33 6 12 34 56 78"}));
  EXPECT_EQ(contactChecks(), (std::vector<bool>{false, true, false, false})) << "checks stay";
  EXPECT_TRUE(form->findChild<QAction*>(QStringLiteral("showColumn_email"))->isChecked());

  // A further column sorts as the others do, empty texts first.
  form->sortByColumn(5);
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"Bob", "Carl", "Dora", "Anna"}));

  // A search lists the shown columns too.
  searchEdit()->setText(QStringLiteral("Dora"));
  key(searchEdit(), Qt::Key_Return);
  EXPECT_EQ(column(contactList(), 4), (std::vector<std::string>{"Lyon"}));

  restart();
  ASSERT_FALSE(locked());
  selectCategory("General");
  // The setting lists field numbers, not column positions: 4 is the cellphone, 6 the city and 10
  // the email, which stand in columns 3, 4 and 5.
  EXPECT_EQ(session->settings().windowContactColumnsShown, "4,6,10");
  EXPECT_EQ(headers(), (std::vector<std::string>{"Name", "Surname", "Nickname", "Cellphone", "City", "Email"}));
  EXPECT_EQ(column(contactList(), 5), (std::vector<std::string>{"anna@example.org", "", "", "a@example.org"}));

  // The restart replaced the window, so the old header and menu pointers must not be used again.
  // They are fetched anew before choose() runs.
  header = contactList()->header();
  menu = find<QMenu>("contactColumnMenu");
  // Choosing a column that is already shown takes it away. With the email and the cellphone gone,
  // the city moves from column 4 to column 3.
  choose("showColumn_email");
  choose("showColumn_mobiletelephone");
  ASSERT_EQ(headers(), (std::vector<std::string>{"Name", "Surname", "Nickname", "City"}));
  EXPECT_EQ(column(contactList(), 3), (std::vector<std::string>{"", "", "", "Lyon"}));
  restart();
  ASSERT_FALSE(locked());
  EXPECT_EQ(headers(), (std::vector<std::string>{"Name", "Surname", "Nickname", "City"}));
}

TEST_F(FirstHourTest, RememberedColumnsThatNameNoFurtherFieldArePassedOver) {
  // The window goes before the setting is written, so nothing it does on closing can replace the
  // value set below.
  form->close();
  form.reset();
  // Written by hand or by another build: the name column again, a word, a
  // number past the last field; the email column still shows.
  session->settings().windowContactColumnsShown = "0,x,99,10";
  ASSERT_TRUE(session->saveSettings(session->programPassword()));
  // The new session is built before the assignment lets the old one go, so for a moment both exist
  // on the same folder. The settings must already be saved by then.
  session = std::make_unique<Session>(m_dir.path(), kMinKeyCost);
  start();
  ASSERT_FALSE(locked());
  // Three fixed columns and the email: of "0,x,99,10" only the 10 adds one.
  ASSERT_EQ(contactList()->model()->columnCount(), 4);
  EXPECT_EQ(contactList()->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Email"));
}

}  // namespace
}  // namespace tolvane::test
