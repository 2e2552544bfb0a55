// The main window once unlocked: lists, sorting, checking, removal, search,
// the refusals for "General", and the geometry.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <algorithm>

#include "app/program_state.h"
#include "app/qt_ui.h"
#include "main_window_fixture.h"
#include "store/contact.h"

namespace tolvane::test {
namespace {

// Starts each test with an unlocked window on a fresh store. Tests change the store through the
// core, call Refill to bring the lists up to date, and then act through clicks and keys.
class FormMainTest : public MainWindowTest {
protected:
  void SetUp() override {
    Start();
    // A fatal failure here keeps the test body from running against a locked window.
    ASSERT_FALSE(Locked());
    // Drops what start-up may have reported, so that tests can compare the whole list of messages.
    ui_.clear();
  }

  void ClickHeader(int column) const {
    QHeaderView* header = form->ListViewContacts->header();
    // The middle of the section keeps the click away from its edges, where a press would begin a
    // column resize. The position is relative to the viewport, which is also the widget that gets
    // the click.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }

  void DoubleClickCategory(const std::string& name) const {
    QTreeWidget* list = form->ListViewCategories;
    const auto rows = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
    // Leaves only this helper when it fails, not the test that called it. It also guards
    // constFirst against an empty list.
    ASSERT_EQ(rows.size(), 1);
    const QPoint at = list->visualItemRect(rows.constFirst()).center();
    // The single click selects the row first, as the start of a real double click does.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  // Goes through the widgets as a user would. `column` must be the visible text of an entry in the
  // combo box, and the old search text is cleared because key clicks add to what is there.
  void Search(const std::string& text, const std::string& column) const {
    auto* edit = Find<QLineEdit>("EditSearch");
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(text));
    Find<QComboBox>("ComboBoxSearchBy")->setCurrentText(QString::fromStdString(column));
    Click("BitBtnSearch");
  }

  // Surnames tell apart rows that share a name, which ContactNames cannot do.
  std::vector<std::string> Surnames() const { return Column(form->ListViewContacts, TFormMain::kContactSurnameColumn); }
};

TEST_F(FormMainTest, RowsCarryTheirIdsInTheHiddenColumnsAndStartUnchecked) {
  const std::int32_t friends = AddCategory("Friends");
  const std::int32_t anna = AddContact("Anna", "Smith", {"General", "Friends"});
  Refill();
  // Friends comes before General although General has id 1, so the list is not in id order.
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"Friends", "General"}));
  EXPECT_EQ(Column(form->ListViewCategories, TFormMain::kCategoryIdColumn),
            (std::vector<std::string>{std::to_string(friends), "1"}));
  // Hidden columns can still be read through the items, which is how the ids above were checked.
  EXPECT_TRUE(form->ListViewCategories->isColumnHidden(TFormMain::kCategoryIdColumn));
  EXPECT_TRUE(form->ListViewContacts->isColumnHidden(TFormMain::kContactIdColumn));
  EXPECT_EQ(CurrentCategoryName, "Friends") << "the first row is selected";
  EXPECT_EQ(Column(form->ListViewContacts, TFormMain::kContactIdColumn),
            std::vector<std::string>{std::to_string(anna)});
  EXPECT_EQ(ContactChecks(), std::vector<bool>{false});

  // Selecting another row must move the name, the id and the caption together.
  SelectCategory("General");
  EXPECT_EQ(CurrentCategoryName, "General");
  EXPECT_EQ(CurrentCategoryId, 1);
  EXPECT_EQ(ContactsCaption(), "Contacts in the 'General' category");
}

TEST_F(FormMainTest, HeaderClicksSortByFoldedBytesAndToggleTheDirectionPerColumn) {
  // The names are chosen to tell folded order from plain byte order. Unfolded, "Zed" would come
  // before "alice" and "bob", as Z is 0x5A and a is 0x61. Folded, bob falls between the Alices and
  // Zed. The last name begins with byte 0xC3, which is above every ASCII letter only when bytes
  // compare as unsigned.
  AddContact("bob", "Brown");
  AddContact("alice", "Ames");
  AddContact("\xC3\x89mile", "Zola");  // a name beginning outside ASCII
  AddContact("Alice", "Cole");
  AddContact("Zed", "Dunn");
  Refill();

  struct Step {
    const char* name;
    int column;
    std::vector<std::string> surnames;  // the whole list after the click
  };
  // The two Alices compare equal by name: either may come first.
  const std::vector<Step> steps = {
      {"Name ascending", TFormMain::kContactNameColumn, {"*", "*", "Brown", "Dunn", "Zola"}},
      {"Name again: descending", TFormMain::kContactNameColumn, {"Zola", "Dunn", "Brown", "*", "*"}},
      {"Surname keeps the direction", TFormMain::kContactSurnameColumn, {"Zola", "Dunn", "Cole", "Brown", "Ames"}},
      {"Surname again: ascending", TFormMain::kContactSurnameColumn, {"Ames", "Brown", "Cole", "Dunn", "Zola"}},
  };
  // The steps share one window and each starts from the sort state the last one left, so their
  // order matters. The third expects descending because a click on another column keeps the
  // direction, and only a second click on the same column turns it.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ClickHeader(step.column);
    const std::vector<std::string> surnames = Surnames();
    // Must be fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(surnames.size(), step.surnames.size());
    for (std::size_t i = 0; i < surnames.size(); ++i) {
      // A star accepts either Alice, so the test does not depend on how the sort orders equal
      // names.
      if (step.surnames[i] == "*") {
        EXPECT_TRUE(surnames[i] == "Ames" || surnames[i] == "Cole") << i << ": " << surnames[i];
      } else {
        EXPECT_EQ(surnames[i], step.surnames[i]) << i;
      }
    }
  }
  EXPECT_EQ(SortColumn, TFormMain::kContactSurnameColumn);
  EXPECT_TRUE(SortAscending);

  // A refill lists in store order and keeps the sort state.
  Refill();
  // bob was stored first. Had the refill sorted by the surname still held in SortColumn, alice
  // with Ames would be in front.
  EXPECT_EQ(ContactNames().front(), "bob");
  EXPECT_EQ(SortColumn, TFormMain::kContactSurnameColumn);
}

TEST_F(FormMainTest, SortingKeepsChecksAndTheHighlightedRow) {
  // Stored as b and then a, so that sorting by name has to swap the rows. The check and the
  // highlight both begin on b in the first row and must follow it to the second.
  AddContact("b", "1");
  AddContact("a", "2");
  Refill();
  CheckContact("b");
  ClickHeader(TFormMain::kContactNameColumn);
  EXPECT_EQ(ContactNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ContactChecks(), (std::vector<bool>{false, true}));
  // Fatal, because the next line dereferences the row.
  ASSERT_NE(form->SelectedContactRow(), nullptr);
  EXPECT_EQ(form->SelectedContactRow()->text(0), "b") << "FillContacts highlighted the first row, b";
}

TEST_F(FormMainTest, CheckAllTogglesEveryRowAndTheCaption) {
  AddContact("Anna", "A");
  AddContact("Bob", "B");
  AddContact("Carl", "C");
  Refill();
  // One row is checked beforehand to show that the button sets every row to the same state.
  // Flipping each row would leave Bob unchecked.
  CheckContact("Bob");

  Click("BitBtnCheckAll");
  EXPECT_EQ(ContactChecks(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(Button("BitBtnCheckAll")->text(), "Uncheck all");
  Click("BitBtnCheckAll");
  EXPECT_EQ(ContactChecks(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(Button("BitBtnCheckAll")->text(), "Check all");

  // Choosing a category resets the toggle, so the next click checks again.
  Click("BitBtnCheckAll");
  SelectCategory("General");
  EXPECT_EQ(Button("BitBtnCheckAll")->text(), "Check all");
  EXPECT_FALSE(AllChecked);
  // With the toggle still on, this click would uncheck the rows instead.
  Click("BitBtnCheckAll");
  EXPECT_EQ(ContactChecks(), (std::vector<bool>{true, true, true}));
}

TEST_F(FormMainTest, RemovingCheckedContactsDeletesThemFromEveryCategory) {
  AddCategory("Friends");
  const std::int32_t anna = AddContact("Anna", "A", {"General", "Friends"});
  const std::int32_t bob = AddContact("Bob", "B", {"General"});
  AddContact("Carl", "C", {"General", "Friends"});
  Refill();
  // Bob is only in General, and the refill leaves Friends selected as the first row, so General
  // has to be chosen before both contacts can be checked.
  SelectCategory("General");
  CheckContact("Anna");
  CheckContact("Bob");

  Click("BitBtnRemoveContact");
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(ContactNames(), std::vector<std::string>{"Carl"});
  // Looks in the store itself, since a contact could vanish from the list by losing only its link
  // to the category.
  EXPECT_FALSE(TContact::GetContactById(anna).has_value());
  EXPECT_FALSE(TContact::GetContactById(bob).has_value());
  // Anna was in Friends as well and must be gone there too, while Carl, who was not checked, stays
  // in both.
  SelectCategory("Friends");
  EXPECT_EQ(ContactNames(), std::vector<std::string>{"Carl"});
}

TEST_F(FormMainTest, RemovingWithNothingCheckedRefillsThenTellsTheUser) {
  AddContact("Anna", "A");
  Refill();
  // Bob goes straight into the store while the window still shows only Anna, so his row at the end
  // can only come from the refill.
  AddContact("Bob", "B");  // not listed until the refill
  Click("BitBtnRemoveContact");
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Please select (check) the contacts you want to remove"});
  EXPECT_EQ(ContactNames(), (std::vector<std::string>{"Anna", "Bob"}));
}

TEST_F(FormMainTest, SearchListsMatchesInTheChosenColumnAndResetShowsAllAgain) {
  // The data gives "an" a different answer in each column: three names, the surname Bananas, and
  // one email address. A search in the wrong column would therefore show. The contacts are also
  // stored out of alphabetical order, and the results are expected in the order they were stored.
  AddContact("Anna", "Smith", {"General"}, "anna@example.org");
  AddContact("Jonathan", "Brown", {"General"}, "jb@example.org");
  AddContact("SUSANNE", "O'Neil", {"General"}, "sus@example.org");
  AddContact("Bob", "Bananas", {"General"}, "bob@example.org");
  Refill();

  struct Case {
    const char* name;
    std::string text;
    std::string column;
    std::vector<std::string> found;
  };
  // The apostrophe case matters because that character ends a text literal in SQL, so the search
  // text must reach the store as data.
  const std::vector<Case> cases = {
      {"by name, any letter case", "an", "name", {"Anna", "Jonathan", "SUSANNE"}},
      {"by surname", "an", "surname", {"Bob"}},
      {"by email only", "an", "email", {"Anna"}},
      {"an apostrophe is a plain character", "O'N", "surname", {"SUSANNE"}},
      {"empty text lists every contact", "", "name", {"Anna", "Jonathan", "SUSANNE", "Bob"}},
      {"nothing found", "zz", "name", {}},
  };
  // No reset happens between cases, so each search must start from the whole category. If it
  // narrowed the list before it, the email case would find nothing after the surname case had left
  // only Bob.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.clear();
    Search(c.text, c.column);
    std::vector<std::string> found = ContactNames();
    EXPECT_EQ(found, c.found);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(ContactsCaption(), "Searching contacts in the 'General' category");
    // Reset is offered after every search, even one with empty text or no match.
    EXPECT_TRUE(Button("BitBtnResetSearch")->isEnabled());
    EXPECT_EQ(Button("BitBtnResetSearch")->toolTip(),
              "Reset search. Shows again all the contacts of the category 'General'.");
  }

  // The last search found nothing, so the reset has to bring the rows back from the store.
  Click("BitBtnResetSearch");
  EXPECT_EQ(ContactNames().size(), 4u);
  EXPECT_EQ(ContactsCaption(), "Contacts in the 'General' category");
  EXPECT_TRUE(Find<QLineEdit>("EditSearch")->text().isEmpty());
  EXPECT_FALSE(Button("BitBtnResetSearch")->isEnabled());
}

TEST_F(FormMainTest, EnterInTheSearchFieldSearchesAndACategoryClickLeavesTheSearchText) {
  AddContact("Anna", "Smith");
  AddContact("Bob", "Brown");
  Refill();
  auto* edit = Find<QLineEdit>("EditSearch");
  // The column is left as the window set it. Only Bob's name contains "bo", as Brown does not, so
  // the match shows that the search starts by name.
  QTest::keyClicks(edit, QStringLiteral("bo"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(ContactNames(), std::vector<std::string>{"Bob"});

  // General is already the selected row, yet clicking it must end the search listing.
  SelectCategory("General");
  EXPECT_EQ(ContactNames().size(), 2u);
  EXPECT_EQ(ContactsCaption(), "Contacts in the 'General' category");
  EXPECT_EQ(edit->text(), "bo");
  // The search text is still there, so there is still something to reset.
  EXPECT_TRUE(Button("BitBtnResetSearch")->isEnabled());
}

TEST_F(FormMainTest, GeneralCanBeNeitherModifiedNorRemovedInAnyLetterCase) {
  std::vector<std::string> modified;
  TFormMainLinks links;
  // The link has to be set, because the modify button is disabled without it and Click would fail.
  // It records calls so that the end of the test can show there were none. It refers to a local
  // while the form outlives the test body, so nothing may call it afterwards.
  links.ShowNewCategory = [&](const std::string& action, const std::string& name) {
    modified.push_back(action + " " + name);
  };
  form->SetLinks(std::move(links));

  for (const char* stored : {"General", "gENERAL"}) {
    SCOPED_TRACE(stored);
    // Renames through the core, as the window refuses to. The first pass renames General to
    // itself, and the second starts from that name and stores "gENERAL".
    TAuxuliary::RenameCategory(CategoryNames().front(), stored);
    Refill();
    ui_.clear();

    DoubleClickCategory(stored);
    Click("BitBtnModifyCategory");
    Click("BitBtnRemoveCategory");
    // One message for each of the three actions above, in order: the double click, the modify
    // button and the remove button.
    EXPECT_EQ(ui_.texts(), (std::vector<std::string>{"General category cannot be changed. (Main category).",
                                                     "General category cannot be changed. (Main category).",
                                                     "General category cannot be deleted. (Main category)."}));
    EXPECT_EQ(CategoryNames(), std::vector<std::string>{stored});
    EXPECT_TRUE(TCategory::GetCategoryByName(stored).has_value());
  }
  EXPECT_TRUE(modified.empty());
}

TEST_F(FormMainTest, RemovingACategoryKeepsItsContactsAndListsTheFirstCategory) {
  AddCategory("Friends");
  // Anna is also in General, so she can still be listed once Friends is gone.
  const std::int32_t anna = AddContact("Anna", "A", {"General", "Friends"});
  Refill();
  SelectCategory("Friends");
  Click("BitBtnRemoveCategory");
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(CategoryNames(), std::vector<std::string>{"General"});
  // The removed category was the selected one, so the current name and id must move to a category
  // that still exists.
  EXPECT_EQ(CurrentCategoryName, "General");
  EXPECT_EQ(CurrentCategoryId, 1);
  EXPECT_EQ(ContactNames(), std::vector<std::string>{"Anna"});
  ASSERT_TRUE(TContact::GetContactById(anna).has_value());
  // Only the link to General is left, so removing the category also removed the contact's link to
  // it.
  EXPECT_EQ(TContact::GetContactById(anna)->Categories().size(), 1u);
}

TEST_F(FormMainTest, ButtonsOfWindowsNotYetLinkedAreDisabledAndLinkedOnesOpenThem) {
  const char* const linked[] = {
      "BitBtnAddCategory", "BitBtnModifyCategory", "BitBtnAddContact", "BitBtnViewModifyContact",
      "BitBtnSendMessage", "BitBtnImport",         "BitBtnExport",     "BitBtnSettings",
      "BitBtnAbout"};
  // No links have been set yet, so none of these buttons has a window to open.
  for (const char* name : linked) EXPECT_FALSE(Button(name)->isEnabled()) << name;

  AddCategory("Friends");
  const std::int32_t anna = AddContact("Anna", "A");
  Refill();
  std::vector<std::string> opened;
  // Each link writes its arguments to one shared list, so a single comparison at the end checks
  // which windows opened, with what, and in which order.
  TFormMainLinks links;
  links.ShowNewCategory = [&](const std::string& a, const std::string& n) {
    opened.push_back("category " + a + " " + n);
  };
  links.ShowContactDetails = [&](const std::string& a, std::int32_t id) {
    opened.push_back("contact " + a + " " + std::to_string(id));
  };
  links.ImportCsv = [&](const std::string& file) { opened.push_back("import " + file); };
  links.ShowExportOptions = [&] { opened.push_back("export"); };
  links.ShowSettings = [&] { opened.push_back("settings"); };
  links.ShowAbout = [&] { opened.push_back("about"); };
  links.ShowSendMessage = [&] { opened.push_back("send"); };
  form->SetLinks(std::move(links));
  for (const char* name : linked) EXPECT_TRUE(Button(name)->isEnabled()) << name;

  // The modify button takes its name from the selected category, so the selection decides the
  // "Update Friends" entry.
  SelectCategory("Friends");
  Click("BitBtnAddCategory");
  Click("BitBtnModifyCategory");
  SelectCategory("General");
  Click("BitBtnAddContact");
  // Works on the highlighted row, not on checked ones. Anna is the only contact in General, so the
  // refill highlighted her and nothing needs checking.
  Click("BitBtnViewModifyContact");
  Click("BitBtnSendMessage");  // nothing checked
  CheckContact("Anna");
  // Only this second click opens the window, so "send" is expected once, along with one message
  // for the click before it.
  Click("BitBtnSendMessage");
  // The answer must be queued before the click that uses it. The later nullopt stands for a dialog
  // closed without a choice, which gives a message instead of a call to ImportCsv.
  FileDialogs::QueueAnswer(QStringLiteral("/tmp/contacts.csv"));
  Click("BitBtnImport");
  FileDialogs::QueueAnswer(std::nullopt);
  Click("BitBtnImport");
  Click("BitBtnExport");
  Click("BitBtnSettings");
  Click("BitBtnAbout");

  // A new category comes with an empty name, hence the trailing space, and a new contact with id
  // 0.
  EXPECT_EQ(opened, (std::vector<std::string>{"category New ", "category Update Friends", "contact New 0",
                                              "contact Update " + std::to_string(anna), "send",
                                              "import /tmp/contacts.csv", "export", "settings", "about"}));
  EXPECT_EQ(ui_.texts(),
            (std::vector<std::string>{"Please select (check) the contacts you want to contact.\n"
                                      "Please notice that contacts without an email or a cellphone will not be "
                                      "added to the send lists.",
                                      "Please select a CSV file"}));
}

TEST_F(FormMainTest, ViewingWithNoContactHighlightedAsksForOne) {
  // Calls the handler directly, because the button is disabled while no link is set and Click
  // would stop at that.
  form->BitBtnViewModifyContactClick();  // General is empty: nothing to highlight
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Please select (highlight) a contact"});
}

TEST_F(FormMainTest, AResizeAfterASplitterDragPutsTheLeftPanelBackTo194) {
  auto* splitter = Find<QSplitter>("SplitterVertical");
  QWidget* left = Find<QWidget>("PanelLeft");
  form->resize(800, 500);  // at the smallest size the right panel leaves no room to drag
  ASSERT_EQ(left->width(), TFormMain::kLeftPanelWidth);

  // Handle 1 lies between the first and second panels. Qt keeps handle 0 hidden.
  QSplitterHandle* handle = splitter->handle(1);
  const QPoint grip = handle->rect().center();
  const QPoint to = grip + QPoint(60, 0);
  // A drag with the button held down; QTest's pointer moves carry no button.
  const auto send = [handle](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // In Qt the button that changed and the buttons held are separate. The press names the left
    // button in both, the move has it only as held, and the release no longer counts it as held.
    QMouseEvent event(type, at, handle->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
  };
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(left->width(), TFormMain::kLeftPanelWidth + 60);
  // The column must follow the panel during the drag itself, before the window is resized.
  EXPECT_EQ(form->ListViewCategories->columnWidth(TFormMain::kCategoryNameColumn),
            form->ListViewCategories->width() - 15);

  // Any resize of the window resets the panel, so the 60 pixels gained by the drag are lost again.
  form->resize(form->width() + 100, form->height() + 20);
  EXPECT_EQ(left->width(), TFormMain::kLeftPanelWidth);
}

TEST_F(FormMainTest, TheWindowCannotBeMadeSmallerThanItsStartSize) {
  EXPECT_EQ(form->size(), QSize(578, 408));
  // Qt limits resize to the widget's minimum size, so the request is raised to the start size and
  // not ignored or followed.
  form->resize(300, 200);
  EXPECT_EQ(form->size(), QSize(578, 408));
}

}  // namespace
}  // namespace tolvane::test
