/*
 * Drives the main window, from its lock panel to its category and contact lists. Signals and
 * filtered key and resize events enter through runHandler and reach small handlers, which leave
 * the work on the store and the filling of lists to TAuxuliary and open other windows through the
 * callbacks in Links. Showing the window locks it first; an accepted password leads to the
 * settings, then the store, then the lists, in that order. The current category, contact, password
 * and sort order are kept in variables that the handlers share, so a handler sets them before
 * calling on.
 */
#include "app/form_main.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <algorithm>

#include "app/contacts_sort.h"
#include "app/lock.h"
#include "app/main_lists.h"
#include "app/process_safety.h"
#include "app/program_state.h"
#include "app/qt_ui.h"
#include "app/unforeseen_error.h"
#include "common/secure.h"
#include "settings/settings_store.h"
#include "store/category.h"
#include "store/contact.h"
#include "store/store_opening.h"

namespace tolvane {
namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Ids are kept as text in a column of the row; text that is no number gives 0.
std::int32_t rowId(const QTreeWidgetItem& row, int idColumn) { return row.text(idColumn).toInt(); }

// The returned lambda takes no arguments, so it fits clicked(bool) and splitterMoved(int, int)
// alike: Qt drops the arguments a slot does not take.
template <typename Handler>
auto guarded(MainWindow* form, Handler handler) {
  return [form, handler] { runHandler([&] { (form->*handler)(); }); };
}

}  // namespace

// The layout comes before the handlers and the button states, since both use its widgets.
MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  initialise();
  buildLayout();
  connectHandlers();
  updateLinkedButtons();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() = default;

void MainWindow::setLinks(MainWindow::Links links) {
  m_links = std::move(links);
  updateLinkedButtons();
}

// A button whose callback is empty is disabled. Adding and modifying share one callback, for
// categories as for contacts. Handlers test the callback again, because a double click reaches
// editing without the button.
void MainWindow::updateLinkedButtons() {
  m_addCategoryButton->setEnabled(static_cast<bool>(m_links.showNewCategory));
  m_modifyCategoryButton->setEnabled(static_cast<bool>(m_links.showNewCategory));
  m_addContactButton->setEnabled(static_cast<bool>(m_links.showContactDetails));
  m_viewModifyContactButton->setEnabled(static_cast<bool>(m_links.showContactDetails));
  m_importButton->setEnabled(static_cast<bool>(m_links.importCsv));
  m_exportButton->setEnabled(static_cast<bool>(m_links.showExportOptions));
  m_settingsButton->setEnabled(static_cast<bool>(m_links.showSettings));
  m_aboutButton->setEnabled(static_cast<bool>(m_links.showAbout));
  m_sendMessageButton->setEnabled(static_cast<bool>(m_links.showSendMessage));
}

void MainWindow::connectHandlers() {
  const std::pair<QPushButton*, void (MainWindow::*)()> clicks[] = {
      {m_activateButton, &MainWindow::unlock},
      {m_lockProgramButton, &MainWindow::lock},
      {m_addCategoryButton, &MainWindow::addCategory},
      {m_modifyCategoryButton, &MainWindow::editCategory},
      {m_removeCategoryButton, &MainWindow::removeCategory},
      {m_addContactButton, &MainWindow::addContact},
      {m_viewModifyContactButton, &MainWindow::editContact},
      {m_removeContactButton, &MainWindow::removeCheckedContacts},
      {m_sendMessageButton, &MainWindow::sendMessage},
      {m_checkAllButton, &MainWindow::toggleCheckAll},
      {m_searchButton, &MainWindow::search},
      {m_resetSearchButton, &MainWindow::resetSearch},
      {m_importButton, &MainWindow::importContacts},
      {m_exportButton, &MainWindow::exportContacts},
      {m_settingsButton, &MainWindow::showSettings},
      {m_aboutButton, &MainWindow::showAbout},
  };
  for (const auto& [button, handler] : clicks) connect(button, &QPushButton::clicked, this, guarded(this, handler));

  // itemClicked comes from the mouse only, so code that refills the category list has to call
  // showSelectedCategory itself.
  connect(m_categoryList, &QTreeWidget::itemClicked, this, guarded(this, &MainWindow::showSelectedCategory));
  connect(m_categoryList, &QTreeWidget::itemDoubleClicked, this, guarded(this, &MainWindow::editCategoryFromList));
  connect(m_contactList, &QTreeWidget::itemDoubleClicked, this, guarded(this, &MainWindow::editContactFromList));
  // This handler needs the column number, which guarded would drop.
  connect(m_contactList->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { runHandler([&] { sortByColumn(column); }); });
  connect(m_verticalSplitter, &QSplitter::splitterMoved, this, guarded(this, &MainWindow::fitCategoryColumn));

  m_passwordEdit->installEventFilter(this);
  m_searchEdit->installEventFilter(this);
  m_verticalSplitter->installEventFilter(this);
}

// Only watches: the event is passed on to the base class, so a key typed in a field still reaches
// that field.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == m_passwordEdit) runHandler([&] { passwordKeyDown(key); });
    if (watched == m_searchEdit) runHandler([&] { searchKeyDown(key); });
  } else if (event->type() == QEvent::Resize && watched == m_verticalSplitter) {
    // The splitter follows every change of the window's size; its new width is
    // known here, before it shares that width out between the panels.
    runHandler([&] { fitPanelsToWidth(); });
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Start-up, lock and unlock ----

void MainWindow::initialise() {
  useDotDecimalSeparator();
  // No column is sorted yet. As -1 matches no real column, the first click on a header takes the
  // ascending order set here instead of reversing it.
  SortColumn = -1;
  SortAscending = true;
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Un-minimising also shows the window; only a show by the program counts.
  if (!event->spontaneous()) runHandler([&] { prepareToShow(); });
}

// The store is closed before closed() is emitted, so whoever listens must not count on an open
// store.
void MainWindow::closeEvent(QCloseEvent* event) {
  runHandler([&] { finishClosing(); });
  event->accept();
  emit closed();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The lock panel's geometry is set by hand, so it has to follow the window's size to keep
  // covering it.
  if (m_lockPanel->isVisible()) m_lockPanel->setGeometry(rect());
}

// Locks first and then tries the password already held, so a failed try leaves the window locked.
// When ReturnFromSendMessage is set, the lock state, lists and ticks stay as they were.
void MainWindow::prepareToShow() {
  if (ReturnFromSendMessage) return;
  TAuxuliary::lockProgram(*this);
  TAuxuliary::tryUnlock(*this, CurrentProgramPassword, false);
  if (ProgramLocked) return;
  completeUnlock(Unlock::AtFirstShow);
}

void MainWindow::unlock() {
  std::string typed = fromQ(m_passwordEdit->text());
  WipeOnExit wipeTyped(typed);
  TAuxuliary::tryUnlock(*this, typed, true);
  if (ProgramLocked) return;
  // Only a password that fits becomes the program's: the settings window and
  // the store creation save under it.
  wipe(CurrentProgramPassword);
  // The old text is wiped beforehand because assignment alone may free its buffer with the
  // characters still in it. completeUnlock reads this variable, so it must be set before that
  // call.
  CurrentProgramPassword = typed;
  completeUnlock(Unlock::ByPassword);
}

// Settings are loaded before the store is opened, and the lists are filled only if openStore
// reports success. Errors other than SettingsValueError go up to the caller's runHandler.
void MainWindow::completeUnlock(Unlock how) {
  try {
    TAuxuliary::loadSettings(CurrentProgramPassword);
  } catch (const SettingsValueError& e) {
    // Running on half-read settings would let a later save overwrite the
    // values that were never read; stay locked instead.
    TAuxuliary::lockProgram(*this);
    showMessage(std::string("The settings cannot be read: ") + e.what());
    return;
  }
  const bool connected =
      TAuxuliary::openStore(how == Unlock::AtFirstShow ? StoreOpening::FirstShow : StoreOpening::Activate);
  if (connected) fillLists();
}

// Categories come first, because the contacts shown are those of the category row selected after
// the refill.
void MainWindow::fillLists() {
  TAuxuliary::fillCategories(*this);
  showSelectedCategory();
}

void MainWindow::passwordKeyDown(int key) {
  if (isEnter(key)) unlock();
}

void MainWindow::lock() { TAuxuliary::lockProgram(*this); }

void MainWindow::finishClosing() { TAuxuliary::closeStore(); }

// The lock panel must not be a child of m_mainPanel, since disabling a widget disables its
// children too. The password field is emptied here and in hideLockPanel, so no typed text outlasts
// a change of state.
void MainWindow::showLockPanel() {
  // Disabled, the controls behind the panel cannot be reached with the keyboard either.
  m_mainPanel->setEnabled(false);
  m_lockPanel->setGeometry(rect());
  m_lockPanel->show();
  m_lockPanel->raise();
  m_passwordEdit->clear();
  m_passwordEdit->setFocus();
}

void MainWindow::hideLockPanel() {
  m_lockPanel->hide();
  m_passwordEdit->clear();
  m_mainPanel->setEnabled(true);
}

// isHidden asks about the panel itself. isVisible would also be false while the whole window is
// off screen, though the panel is still in place.
bool MainWindow::lockPanelShown() const { return !m_lockPanel->isHidden(); }

// ---- Categories ----

QTreeWidgetItem* MainWindow::selectedCategoryRow() const {
  const QList<QTreeWidgetItem*> rows = m_categoryList->selectedItems();
  // Null means that nothing is selected; callers have to test for it.
  return rows.isEmpty() ? nullptr : rows.constFirst();
}

QTreeWidgetItem* MainWindow::selectedContactRow() const {
  const QList<QTreeWidgetItem*> rows = m_contactList->selectedItems();
  return rows.isEmpty() ? nullptr : rows.constFirst();
}

// Changes the flag and the caption, not the ticks, so that the next toggleCheckAll ticks every
// row.
void MainWindow::resetCheckAll() {
  AllChecked = false;
  m_checkAllButton->setText(QStringLiteral("Check all"));
}

// Makes the selected row the current category and reloads its contacts. Without a selection, the
// current category and the contact list stay as they are.
void MainWindow::showSelectedCategory() {
  const QTreeWidgetItem* row = selectedCategoryRow();
  if (row == nullptr) return;
  CurrentCategoryName = fromQ(row->text(kCategoryNameColumn));
  CurrentCategoryId = rowId(*row, kCategoryIdColumn);
  TAuxuliary::fillContacts(*this, CurrentCategoryId);
  resetCheckAll();
}

void MainWindow::editCategoryFromList() { editCategory(); }

void MainWindow::addCategory() {
  if (m_links.showNewCategory) m_links.showNewCategory(kFormActionNew, std::string());
  resetCheckAll();
}

void MainWindow::editCategory() {
  const QTreeWidgetItem* row = selectedCategoryRow();
  if (row == nullptr) return;
  CurrentCategoryName = fromQ(row->text(kCategoryNameColumn));
  // The main category is recognised by its name, and the refusal comes before the callback, so
  // double clicks are covered too.
  if (isGeneralCategory(CurrentCategoryName)) {
    showMessage("General category cannot be changed. (Main category).");
  } else if (m_links.showNewCategory) {
    m_links.showNewCategory(kFormActionUpdate, CurrentCategoryName);
  }
  resetCheckAll();
}

void MainWindow::removeCategory() {
  const QTreeWidgetItem* row = selectedCategoryRow();
  if (row == nullptr) return;
  CurrentCategoryName = fromQ(row->text(kCategoryNameColumn));
  if (isGeneralCategory(CurrentCategoryName)) {
    showMessage("General category cannot be deleted. (Main category).");
  } else {
    TAuxuliary::removeCategory(CurrentCategoryName);
    // The refill replaces the rows, so the row pointer must not be used after it and the selection
    // is read anew. If nothing is selected then, the contacts are loaded for the previous id.
    TAuxuliary::fillCategories(*this);
    if (const QTreeWidgetItem* selected = selectedCategoryRow())
      CurrentCategoryId = rowId(*selected, kCategoryIdColumn);
    TAuxuliary::fillContacts(*this, CurrentCategoryId);
  }
  resetCheckAll();
}

// ---- Contacts ----

void MainWindow::addContact() {
  // A new contact has no id yet, so 0 is passed.
  if (m_links.showContactDetails) m_links.showContactDetails(kFormActionNew, 0);
  resetCheckAll();
}

// Works on the highlighted row. Ticks are separate from the highlight and serve removal and
// sending, so a ticked row alone is not enough here.
void MainWindow::editContact() {
  const QTreeWidgetItem* row = selectedContactRow();
  if (row == nullptr) {
    showMessage("Please select (highlight) a contact");
    return;
  }
  CurrentContactId = rowId(*row, kContactIdColumn);
  if (m_links.showContactDetails) m_links.showContactDetails(kFormActionUpdate, CurrentContactId);
}

void MainWindow::editContactFromList() { editContact(); }

void MainWindow::removeCheckedContacts() {
  std::vector<std::int32_t> checked;
  for (int i = 0; i < m_contactList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = m_contactList->topLevelItem(i);
    if (row->checkState(kContactNameColumn) == Qt::Checked) checked.push_back(rowId(*row, kContactIdColumn));
  }
  // The ids were gathered beforehand, so removing contacts does not depend on the rows or their
  // positions.
  for (std::int32_t id : checked) {
    CurrentContactId = id;
    TAuxuliary::removeContact(id);
  }
  showSelectedCategory();
  if (checked.empty()) showMessage("Please select (check) the contacts you want to remove");
}

// The flag decides, not the ticks: with three of five rows ticked by hand and the flag false, all
// five become ticked, and the next click clears them all.
void MainWindow::toggleCheckAll() {
  AllChecked = !AllChecked;
  const Qt::CheckState state = AllChecked ? Qt::Checked : Qt::Unchecked;
  for (int i = 0; i < m_contactList->topLevelItemCount(); ++i)
    m_contactList->topLevelItem(i)->setCheckState(kContactNameColumn, state);
  m_checkAllButton->setText(AllChecked ? QStringLiteral("Uncheck all") : QStringLiteral("Check all"));
}

void MainWindow::sendMessage() {
  bool anyChecked = false;
  // One ticked row is enough, so the loop stops at the first.
  for (int i = 0; i < m_contactList->topLevelItemCount() && !anyChecked; ++i)
    anyChecked = m_contactList->topLevelItem(i)->checkState(kContactNameColumn) == Qt::Checked;
  if (!anyChecked) {
    showMessage(
        "Please select (check) the contacts you want to contact.\n"
        "Please notice that contacts without an email or a cellphone will not be added to the send lists.");
    return;
  }
  if (m_links.showSendMessage) m_links.showSendMessage();
}

// ---- Search ----

void MainWindow::searchKeyDown(int key) {
  if (isEnter(key)) search();
}

void MainWindow::search() {
  // A search covers only the selected category; without one, nothing happens.
  const QTreeWidgetItem* row = selectedCategoryRow();
  if (row == nullptr) return;
  CurrentCategoryId = rowId(*row, kCategoryIdColumn);
  TAuxuliary::searchContactsList(*this, CurrentCategoryId, fromQ(m_searchEdit->text()),
                                 fromQ(m_searchByCombo->currentText()));
  const QString category = toQ(CurrentCategoryName);
  m_contactsGroup->setTitle(QStringLiteral("Searching contacts in the '") + category + QStringLiteral("' category"));
  m_resetSearchButton->setToolTip(QStringLiteral("Reset search. Shows again all the contacts of the category '") +
                                  category + QStringLiteral("'."));
  m_resetSearchButton->setEnabled(true);
  resetCheckAll();
}

void MainWindow::resetSearch() {
  // Goes first because it sets CurrentCategoryName, which the title below is built from.
  showSelectedCategory();
  m_contactsGroup->setTitle(QStringLiteral("Contacts in the '") + toQ(CurrentCategoryName) +
                            QStringLiteral("' category"));
  m_searchEdit->clear();
  m_resetSearchButton->setEnabled(false);
}

// ---- Sorting ----

void MainWindow::sortByColumn(int column) {
  // A new column keeps the direction of the last one. Clicking column 1 twice gives ascending,
  // then descending, and a click on column 2 then sorts that one descending.
  if (column == SortColumn) {
    SortAscending = !SortAscending;
  } else {
    SortColumn = column;
  }
  m_contactList->header()->setSortIndicatorShown(true);
  m_contactList->header()->setSortIndicator(SortColumn, SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  sortContacts();
}

// Needs a SortColumn of 0 or more, which sortContacts checks before it compares.
int MainWindow::compareContactRows(const QTreeWidgetItem& left, const QTreeWidgetItem& right) const {
  return compareContactTexts(left.text(SortColumn).toStdString(), right.text(SortColumn).toStdString(), SortAscending);
}

void MainWindow::sortContacts() {
  if (SortColumn < 0) return;
  QTreeWidgetItem* current = m_contactList->currentItem();
  const QList<QTreeWidgetItem*> selected = m_contactList->selectedItems();
  // Taking the rows out of the tree loses the current row and the selection, which is why both
  // were saved above. Until they are added back, only this list holds the rows.
  QList<QTreeWidgetItem*> rows = m_contactList->invisibleRootItem()->takeChildren();
  // Stable, so rows with equal texts keep their order from the previous sort. The direction is
  // part of the comparison, so this holds for descending order as well.
  std::stable_sort(rows.begin(), rows.end(), [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return compareContactRows(*a, *b) < 0;
  });
  m_contactList->addTopLevelItems(rows);
  // NoUpdate moves the current row without touching the selection, which the loop below restores
  // row by row.
  if (current != nullptr) m_contactList->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* row : selected) row->setSelected(true);
}

// ---- Window geometry ----

void MainWindow::fitPanelsToWidth() {
  // The left panel keeps its fixed width and the right one takes the rest: a splitter 900 wide
  // with a handle of 5 and a left panel of 200 leaves 695. In a very narrow window the rest would
  // be negative, so it is held at 0.
  const int rest = m_verticalSplitter->width() - m_verticalSplitter->handleWidth() - kLeftPanelWidth;
  m_verticalSplitter->setSizes({kLeftPanelWidth, std::max(rest, 0)});
}

void MainWindow::fitCategoryColumn() {
  // The column stays 15 pixels narrower than the list, so a list 200 wide gets a column of 185.
  m_categoryList->setColumnWidth(kCategoryNameColumn, m_categoryList->width() - 15);
}

// ---- Other windows ----

void MainWindow::importContacts() {
  const std::optional<QString> file = FileDialogs::openFile(this, QStringLiteral("Import contacts"),
                                                            QStringLiteral("csv (*.csv)"), QStringLiteral("csv"));
  if (!file) {
    showMessage("Please select a CSV file");
    return;
  }
  if (m_links.importCsv) m_links.importCsv(fromQ(*file));
  // Both lists are refilled, since imported contacts can bring new categories with them.
  fillLists();
}

void MainWindow::exportContacts() {
  if (m_links.showExportOptions) m_links.showExportOptions();
}

void MainWindow::showSettings() {
  if (m_links.showSettings) m_links.showSettings();
}

void MainWindow::showAbout() {
  if (m_links.showAbout) m_links.showAbout();
}

}  // namespace tolvane
