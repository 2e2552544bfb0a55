// The main window once unlocked: lists, sorting, checking, removal, search,
// the refusals for "General", and the geometry.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <algorithm>

#include "gui/contact_columns.h"
#include "gui/main_window_fixture.h"
#include "gui/qt_ui.h"
#include "store/contact.h"

namespace tolvane::test {
namespace {

// Gives each test an unlocked window whose start-up messages are already dropped, so a test can
// compare the whole list of recorded texts with what its own steps caused. If the unlock fails,
// the fatal check in SetUp() keeps the test body from running.
class MainWindowListsTest : public MainWindowTest {
protected:
  void SetUp() override {
    start();
    ASSERT_FALSE(locked());
    m_ui.clear();
  }

  void clickHeader(int column) const {
    QHeaderView* header = contactList()->header();
    // Aims at the middle of the section, away from the borders where a press would start a column
    // resize. A section at 110 that is 110 wide is clicked at 165.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }

  void doubleClickCategory(const std::string& name) const {
    QTreeView* list = categoryList();
    const int row = findRow(list, name);
    ASSERT_GE(row, 0) << name;
    const QPoint at = list->visualRect(cell(list, row)).center();
    // The single click makes the row current before the double click arrives at the same point.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  std::vector<std::string> surnames() const { return column(contactList(), MainWindow::kContactSurnameColumn); }
};

TEST_F(MainWindowListsTest, RowsCarryTheirIdsAsItemDataAndStartUnchecked) {
  const std::int32_t friends = addCategory("Friends");
  const std::int32_t anna = addContact("Anna", "Smith", {"General", "Friends"});
  // The additions above went to the store alone; the lists show them from here on.
  refill();
  EXPECT_EQ(categoryNames(), (std::vector<std::string>{"Friends", "General"}));
  ASSERT_EQ(rowCount(categoryList()), 2);
  EXPECT_EQ(rowId(categoryList(), 0), friends);
  EXPECT_EQ(rowId(categoryList(), 1), 1);
  EXPECT_EQ(categoryList()->model()->columnCount(), 1) << "no hidden id column";
  EXPECT_EQ(contactList()->model()->columnCount(), 3) << "no hidden id column";
  // "Friends" now takes the first row, so a refill that simply chose the first row would land
  // there.
  EXPECT_EQ(form->currentCategoryName(), "General") << "the category chosen before stays chosen";
  ASSERT_EQ(rowCount(contactList()), 1);
  EXPECT_EQ(rowId(contactList(), 0), anna);
  EXPECT_EQ(form->checkedContactIds(), std::vector<std::int32_t>{});
  EXPECT_EQ(contactChecks(), std::vector<bool>{false});

  // Clicking the category that is already current must leave it chosen.
  selectCategory("General");
  EXPECT_EQ(form->currentCategoryName(), "General");
  EXPECT_EQ(form->currentCategoryId(), 1);
  EXPECT_EQ(contactsCaption(), "Contacts in the 'General' category");
}

TEST_F(MainWindowListsTest, HeaderClicksSortByCollationAndToggleTheDirectionPerColumn) {
  // The names mix letter case and include a non-ASCII initial so that collation and byte order
  // differ: by bytes "Alice" and "Zed" would come before "alice" and "bob", with "Émile" last.
  // Each surname occurs once and so identifies its row after any sort.
  addContact("bob", "Brown");
  addContact("alice", "Ames");
  addContact("\xC3\x89mile", "Zola");  // a name beginning outside ASCII
  addContact("Alice", "Cole");
  addContact("Zed", "Dunn");
  refill();

  // One header click and the order it must produce. The steps run on the same list and build on
  // each other: the direction a step expects follows from the column and direction the step before
  // it left. A "*" marks a place where either Alice is accepted.
  struct Step {
    const char* name;
    int column;
    std::vector<std::string> surnames;  // the whole list after the click
  };
  // The two Alices compare equal by name: either may come first.
  const std::vector<Step> steps = {
      // "Émile" beside the other e-words, not after "Zed".
      {"Name ascending", MainWindow::kContactNameColumn, {"*", "*", "Brown", "Zola", "Dunn"}},
      {"Name again: descending", MainWindow::kContactNameColumn, {"Dunn", "Zola", "Brown", "*", "*"}},
      {"Surname keeps the direction", MainWindow::kContactSurnameColumn, {"Zola", "Dunn", "Cole", "Brown", "Ames"}},
      {"Surname again: ascending", MainWindow::kContactSurnameColumn, {"Ames", "Brown", "Cole", "Dunn", "Zola"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    clickHeader(step.column);
    const std::vector<std::string> listed = surnames();
    // Stops here when the lengths differ, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(listed.size(), step.surnames.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (step.surnames[i] == "*") {
        EXPECT_TRUE(listed[i] == "Ames" || listed[i] == "Cole") << i << ": " << listed[i];
      } else {
        EXPECT_EQ(listed[i], step.surnames[i]) << i;
      }
    }
  }
  EXPECT_EQ(form->sortColumn(), MainWindow::kContactSurnameColumn);
  EXPECT_TRUE(form->sortAscending());

  // A refill keeps the user's sort.
  refill();
  EXPECT_EQ(surnames(), (std::vector<std::string>{"Ames", "Brown", "Cole", "Dunn", "Zola"}));
  EXPECT_EQ(form->sortColumn(), MainWindow::kContactSurnameColumn);
}

TEST_F(MainWindowListsTest, SortingKeepsChecksAndTheHighlightedRow) {
  addContact("b", "1");
  addContact("a", "2");
  refill();
  // "b" was added first and stands in row 0, highlighted and now checked. The sort moves it to row
  // 1, so both the check and the highlight have to follow the record and not the row number.
  checkContact("b");
  clickHeader(MainWindow::kContactNameColumn);
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(contactChecks(), (std::vector<bool>{false, true}));
  ASSERT_GE(selectedRow(contactList()), 0);
  EXPECT_EQ(cellText(contactList(), selectedRow(contactList())), "b") << "FillContacts highlighted the first row, b";
}

// An edited contact that the sort moves stays highlighted where it went, so
// F2 opens it again and not the contact now in its old place.
TEST_F(MainWindowListsTest, AnEditedContactStaysHighlightedInItsNewPlace) {
  const std::int32_t anna = addContact("Anna", "A");
  addContact("Bob", "B");
  addContact("Carl", "C");
  refill();
  clickHeader(MainWindow::kContactNameColumn);
  // The row is looked up after the sort, which put Anna first.
  contactList()->setCurrentIndex(cell(contactList(), findRow(contactList(), "Anna")));
  ContactTexts texts = store().contactById(anna)->texts();
  texts[static_cast<std::size_t>(ContactField::Name)] = "Zed";
  // Saves past the window, so the list still shows "Anna" until the refill. Under the kept
  // ascending sort the record then moves from row 0 to row 2, and the highlight is expected to go
  // with it by id.
  ASSERT_TRUE(store().saveContact(EditMode::Update, anna, texts, {"General"}).oldFound);
  form->refillContacts();
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"Bob", "Carl", "Zed"}));
  ASSERT_EQ(selectedRow(contactList()), 2);
  EXPECT_EQ(rowId(contactList(), 2), anna);
}

TEST_F(MainWindowListsTest, CheckAllTogglesEveryRowAndTheCaption) {
  addContact("Anna", "A");
  addContact("Bob", "B");
  addContact("Carl", "C");
  refill();
  // One row is checked beforehand to show that the button sets every row to the same state: a
  // button that inverted each row would leave Bob unchecked.
  checkContact("Bob");

  click("checkAllButton");
  EXPECT_EQ(contactChecks(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(button("checkAllButton")->text(), "Uncheck all");
  click("checkAllButton");
  EXPECT_EQ(contactChecks(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(button("checkAllButton")->text(), "Check all");

  // Choosing a category resets the toggle, so the next click checks again.
  click("checkAllButton");
  // The category is already current, yet choosing it still resets the toggle. Without the reset
  // the next click would uncheck and not check.
  selectCategory("General");
  EXPECT_EQ(button("checkAllButton")->text(), "Check all");
  EXPECT_FALSE(form->allChecked());
  click("checkAllButton");
  EXPECT_EQ(contactChecks(), (std::vector<bool>{true, true, true}));
}

TEST_F(MainWindowListsTest, RemovingCheckedContactsDeletesThemFromEveryCategory) {
  addCategory("Friends");
  const std::int32_t anna = addContact("Anna", "A", {"General", "Friends"});
  const std::int32_t bob = addContact("Bob", "B", {"General"});
  addContact("Carl", "C", {"General", "Friends"});
  refill();
  // The removal starts from "General", while Anna is also linked to "Friends", so the later look
  // at "Friends" shows whether she is gone from there too.
  selectCategory("General");
  checkContact("Anna");
  checkContact("Bob");

  click("removeContactButton");
  EXPECT_TRUE(m_ui.messages.empty());
  EXPECT_EQ(contactNames(), std::vector<std::string>{"Carl"});
  EXPECT_FALSE(store().contactById(anna).has_value());
  EXPECT_FALSE(store().contactById(bob).has_value());
  selectCategory("Friends");
  EXPECT_EQ(contactNames(), std::vector<std::string>{"Carl"});
}

TEST_F(MainWindowListsTest, RemovingCheckedContactsOneOfWhichIsGoneTellsOfItAndRemovesTheRest) {
  addContact("Anna", "A");
  const std::int32_t bob = addContact("Bob", "B");
  addContact("Carl", "C");
  refill();
  checkContact("Anna");
  checkContact("Bob");
  // Bob is deleted behind the window's back, so his row stays listed and checked and the button
  // meets an id that the store no longer has.
  ASSERT_TRUE(store().removeContact(bob));

  click("removeContactButton");
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"Contact not found in the database."});
  EXPECT_EQ(contactNames(), std::vector<std::string>{"Carl"});
}

TEST_F(MainWindowListsTest, RemovingWithNothingCheckedRefillsThenTellsTheUser) {
  addContact("Anna", "A");
  refill();
  addContact("Bob", "B");  // not listed until the refill
  click("removeContactButton");
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"Please select (check) the contacts you want to remove"});
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"Anna", "Bob"}));
}

TEST_F(MainWindowListsTest, GeneralCanBeNeitherModifiedNorRemovedInAnyLetterCase) {
  std::vector<std::string> modified;
  MainWindow::Links links;
  // The callback only records its calls. The list staying empty to the end shows that the refusal
  // comes before the category window would be opened.
  links.showCategoryDialog = [&](EditMode mode, const std::string& name) {
    modified.push_back(std::string(mode == EditMode::Create ? "New" : "Update") + " " + name);
  };
  // Buttons without a linked window are disabled, and click() insists on an enabled one, so the
  // link is needed even though it must not be called.
  form->setLinks(std::move(links));

  for (const char* stored : {"General", "gENERAL"}) {
    SCOPED_TRACE(stored);
    // The first round renames "General" to itself, which also has to succeed; the second changes
    // only the letter case. Each round starts from the name the previous one left as the only
    // category.
    ASSERT_EQ(store().renameCategory(categoryNames().front(), stored), CategoryOutcome::Done);
    refill();
    m_ui.clear();

    // The double click counts as a modification, so together with the modify button it gives the
    // first two messages; the remove button gives the third.
    doubleClickCategory(stored);
    click("modifyCategoryButton");
    click("removeCategoryButton");
    EXPECT_EQ(m_ui.texts(), (std::vector<std::string>{"General category cannot be changed. (Main category).",
                                                      "General category cannot be changed. (Main category).",
                                                      "General category cannot be deleted. (Main category)."}));
    EXPECT_EQ(categoryNames(), std::vector<std::string>{stored});
    EXPECT_TRUE(store().categoryByName(stored).has_value());
  }
  EXPECT_TRUE(modified.empty());
}

TEST_F(MainWindowListsTest, RemovingACategoryKeepsItsContactsAndListsTheFirstCategory) {
  addCategory("Friends");
  const std::int32_t anna = addContact("Anna", "A", {"General", "Friends"});
  refill();
  selectCategory("Friends");
  // A category that holds contacts goes only after a question.
  m_ui.answerNext(false);
  click("removeCategoryButton");
  // The count covers this category alone: Anna is its one contact, although she is in "General" as
  // well. Answering no has to leave both the list and the selection as they were.
  EXPECT_EQ(m_ui.questions, std::vector<std::string>{"The category \"Friends\" holds 1 contact(s). Remove it? The "
                                                     "contacts stay in their other categories."});
  EXPECT_EQ(categoryNames(), (std::vector<std::string>{"Friends", "General"}));
  EXPECT_EQ(form->currentCategoryName(), "Friends");
  m_ui.answerNext(true);
  click("removeCategoryButton");
  // Questions are recorded apart from messages, so this list stays empty even though the user was
  // asked twice.
  EXPECT_TRUE(m_ui.messages.empty());
  EXPECT_EQ(categoryNames(), std::vector<std::string>{"General"});
  EXPECT_EQ(form->currentCategoryName(), "General");
  EXPECT_EQ(form->currentCategoryId(), 1);
  EXPECT_EQ(contactNames(), std::vector<std::string>{"Anna"});
  ASSERT_TRUE(store().contactById(anna).has_value());
  // Of Anna's two links only the one to "General" is left.
  EXPECT_EQ(store().contactById(anna)->categories().size(), 1u);
}

TEST_F(MainWindowListsTest, ButtonsOfWindowsNotYetLinkedAreDisabledAndLinkedOnesOpenThem) {
  // Buttons whose work needs no other window, such as checkAllButton and removeContactButton, are
  // not listed: other tests here click them without any links set.
  const char* const linked[] = {
      "addCategoryButton", "modifyCategoryButton", "addContactButton", "viewModifyContactButton",
      "sendMessageButton", "importButton",         "exportButton",     "settingsButton",
      "aboutButton"};
  for (const char* name : linked) EXPECT_FALSE(button(name)->isEnabled()) << name;

  addCategory("Friends");
  const std::int32_t anna = addContact("Anna", "A");
  refill();
  // Collects the calls in the order of the clicks, so the one comparison at the end checks both
  // the arguments and the sequence. The callbacks hold this list by reference.
  std::vector<std::string> opened;
  MainWindow::Links links;
  const auto modeName = [](EditMode mode) { return std::string(mode == EditMode::Create ? "New" : "Update"); };
  links.showCategoryDialog = [&](EditMode mode, const std::string& n) {
    opened.push_back("category " + modeName(mode) + " " + n);
  };
  links.showContactDialog = [&](EditMode mode, std::int32_t id) {
    opened.push_back("contact " + modeName(mode) + " " + std::to_string(id));
  };
  links.importCsv = [&](const std::string& file) { opened.push_back("import " + file); };
  links.showExportDialog = [&] { opened.push_back("export"); };
  links.showSettings = [&] { opened.push_back("settings"); };
  links.showAbout = [&] { opened.push_back("about"); };
  links.showSendMessage = [&] { opened.push_back("send"); };
  form->setLinks(std::move(links));
  for (const char* name : linked) EXPECT_TRUE(button(name)->isEnabled()) << name;

  selectCategory("Friends");
  // Creating passes an empty name although "Friends" is selected, hence the trailing space in
  // "category New ". A new contact likewise gets id 0.
  click("addCategoryButton");
  click("modifyCategoryButton");
  selectCategory("General");
  click("addContactButton");
  // Anna is the only contact in "General" and is highlighted without a click on her row, so hers
  // is the id passed on.
  click("viewModifyContactButton");
  click("sendMessageButton");  // nothing checked
  checkContact("Anna");
  // Only this second click opens the window. The first, with nothing checked, ends in the message,
  // which is why "send" is expected once.
  click("sendMessageButton");
  file_dialogs::queueAnswer(QStringLiteral("/tmp/contacts.csv"));
  click("importButton");
  // An empty answer stands for a file dialog that was cancelled: it leads to the message about
  // selecting a file and adds no second "import" entry.
  file_dialogs::queueAnswer(std::nullopt);
  click("importButton");
  click("exportButton");
  click("settingsButton");
  click("aboutButton");

  EXPECT_EQ(opened, (std::vector<std::string>{"category New ", "category Update Friends", "contact New 0",
                                              "contact Update " + std::to_string(anna), "send",
                                              "import /tmp/contacts.csv", "export", "settings", "about"}));
  EXPECT_EQ(m_ui.texts(),
            (std::vector<std::string>{"Please select (check) the contacts you want to contact.\n"
                                      "Please notice that contacts without an email or a cellphone will not be "
                                      "added to the send lists.",
                                      "Please select a CSV file"}));
}

TEST_F(MainWindowListsTest, ViewingWithNoContactHighlightedAsksForOne) {
  // The method is called directly because its button is disabled while no contact window is
  // linked.
  form->editContact();  // General is empty: nothing to highlight
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"Please select (highlight) a contact"});
}

TEST_F(MainWindowListsTest, TheLayoutTheUserLeftIsKeptThroughResizesAndTheNextRun) {
  auto* splitter = find<QSplitter>("verticalSplitter");
  form->resize(800, 500);  // at the smallest size the right panel leaves no room to drag
  ASSERT_EQ(find<QWidget>("leftPanel")->width(), MainWindow::kLeftPanelWidth);

  // Handle 1 lies between the first and the second panel; a splitter keeps its handle 0 hidden.
  QSplitterHandle* handle = splitter->handle(1);
  const QPoint grip = handle->rect().center();
  const QPoint to = grip + QPoint(60, 0);
  // A drag with the button held down; QTest's pointer moves carry no button.
  const auto send = [handle](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // The third argument is the button that caused the event and the fourth the buttons down after
    // it. A move therefore has no causing button but a held one, and the release has the reverse.
    QMouseEvent event(type, at, handle->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
  };
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(find<QWidget>("leftPanel")->width(), MainWindow::kLeftPanelWidth + 60);
  EXPECT_EQ(categoryList()->columnWidth(MainWindow::kCategoryNameColumn), categoryList()->width() - 15);

  // The user's column proportions: the name column made wider by hand.
  contactList()->header()->resizeSection(MainWindow::kContactNameColumn, 300);
  // The left panel must keep its dragged width, so the extra 100 pixels belong to the contacts
  // side.
  form->resize(form->width() + 100, form->height() + 20);
  EXPECT_EQ(find<QWidget>("leftPanel")->width(), MainWindow::kLeftPanelWidth + 60);
  const int nameWidth = contactList()->columnWidth(MainWindow::kContactNameColumn);
  // In the designed proportions the name and surname columns are equally wide, so a clear
  // difference proves that the manual width survived the resize.
  EXPECT_GT(nameWidth, contactList()->columnWidth(MainWindow::kContactSurnameColumn) + 60);
  const QSize size = form->size();

  // This destroys the window, so splitter and handle must not be used after it. The size and the
  // column width were copied beforehand, and the widgets are looked up anew below.
  restart();
  ASSERT_FALSE(locked());
  EXPECT_EQ(form->size(), size);
  EXPECT_EQ(find<QWidget>("leftPanel")->width(), MainWindow::kLeftPanelWidth + 60);
  EXPECT_NEAR(contactList()->columnWidth(MainWindow::kContactNameColumn), nameWidth, 2);
}

TEST_F(MainWindowListsTest, FillsSortsAndSearchesRunUnderTheBusyCursor) {
  addContact("b", "1");
  addContact("a", "2");
  refill();
  std::vector<std::string> seen;
  QAbstractItemModel* model = contactList()->model();
  const auto record = [&](const char* what) {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    seen.push_back(std::string(what) + (cursor != nullptr && cursor->shape() == Qt::WaitCursor ? " busy" : " idle"));
  };
  // A model reset marks a fill and a layout change marks a sort. Both signals come before the
  // change, so the cursor is read while the work is under way. The connections are made after the
  // first refill, which is therefore not recorded.
  QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, model, [&] { record("fill"); });
  QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, model, [&] { record("sort"); });

  // Choosing the category gives one fill and the header click one sort. From then on a sort is in
  // force, so the search and its reset each give a fill followed by a sort, six entries in all.
  selectCategory("General");
  clickHeader(MainWindow::kContactNameColumn);
  find<QLineEdit>("searchEdit")->setText(QStringLiteral("a"));
  click("searchButton");
  click("resetSearchButton");

  // The user's sort stays through the search and its reset.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"fill busy", "sort busy", "fill busy", "sort busy", "fill busy", "sort busy"}));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is back";
}

TEST_F(MainWindowListsTest, ContactColumnsShareTheListsWidthInTheirDesignedProportions) {
  const auto widths = [this] {
    std::vector<int> columns;
    for (int c = 0; c < 3; ++c) columns.push_back(contactList()->columnWidth(c));
    return columns;
  };
  // Going back to the first size shows that the widths depend on the current size and not on the
  // sizes before it.
  for (const QSize size : {QSize(578, 408), QSize(1000, 600), QSize(578, 408)}) {
    SCOPED_TRACE(size.width());
    form->resize(size);
    const std::vector<int> columns = widths();
    // The proportions 110, 110 and 100 add up to 320, the least total width; below that the
    // columns no longer shrink with the list. A viewport of 640 would give 220, 220 and 200.
    EXPECT_EQ(columns[0] + columns[1] + columns[2], std::max(contactList()->viewport()->width(), 320))
        << "no horizontal scrolling, no gap";
    EXPECT_GE(columns[0], ContactColumns::kFirstWidths[0]);
    EXPECT_EQ(columns[0], columns[1]);
    // If the first two columns are rounded down, the last gains what they lose. At 500 pixels they
    // get 171 each and the last 158, against 155.5 computed from the first, which is within the
    // tolerance of 3.
    EXPECT_NEAR(columns[2], columns[0] * 100.0 / 110, 3) << "the last takes what rounding leaves";
  }
  form->resize(1000, 600);
  EXPECT_GT(widths()[0], 200);
}

TEST_F(MainWindowListsTest, TheWindowStartsAtAUsefulSizeAndCannotBeMadeTooSmall) {
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  // On a 1920 by 1080 screen this asks for at least 1152 by 756. On one of 800 by 600 the shares
  // are 480 and 420, so the width falls back to 578. The outer min() keeps the demand within a
  // screen smaller than that.
  EXPECT_GE(form->width(), std::min(screen.width(), std::max(578, screen.width() * 3 / 5)));
  EXPECT_GE(form->height(), std::min(screen.height(), std::max(408, screen.height() * 7 / 10)));
  // Asks for less than the minimum in both directions; the window has to stop at exactly 578 by
  // 408.
  form->resize(300, 200);
  EXPECT_EQ(form->size(), QSize(578, 408));
}

}  // namespace
}  // namespace tolvane::test
