/*
 * Shows the categories and the contacts of the chosen one, and runs the window's lock. LockPanel
 * covers the window until a password fits; then the settings are loaded, the store is opened and
 * the lists are filled. The categories come first, because the highlighted one gives m_categoryId,
 * by which contacts are listed or searched. Other windows are opened through the callbacks in
 * m_links. A removal leaves an undo offer in m_undoBar, which a refill from elsewhere or a lock
 * withdraws.
 */
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTreeView>
#include <algorithm>
#include <utility>

#include "build_settings.h"
#include "common/process_safety.h"
#include "common/secure.h"
#include "common/user_interface.h"
#include "gui/address_book_sync_controller.h"
#include "gui/busy_cursor.h"
#include "gui/category_list_model.h"
#include "gui/contact_columns.h"
#include "gui/contact_list_model.h"
#include "gui/interrupted_send_bar.h"
#include "gui/lock_panel.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/search_widget.h"
#include "gui/undo_bar.h"
#include "gui/widget_helpers.h"
#include "store/removal_undo.h"

namespace tolvane {
namespace {

bool isDefaultPassword(std::string_view password) { return password == build::DefaultProgramPassword; }

// Wraps a member function for connect(). The returned lambda takes no parameters, so it fits
// signals with arguments too, such as clicked(bool): Qt drops what the slot does not take. It
// copies the form pointer and the handler, since it is called long after this function has
// returned.
template <typename Handler>
auto guarded(MainWindow* form, Handler handler) {
  return [form, handler] { runGuarded([&] { (form->*handler)(); }); };
}

}  // namespace

// The widgets must exist before they are connected and before updateLinkedButtons() touches them.
// No callback is set yet, so the linked buttons start disabled until setLinks() is called.
MainWindow::MainWindow(Session& session, QWidget* parent) : QWidget(parent), m_session(session) {
  initialise();
  buildLayout();
  connectHandlers();
  updateLinkedButtons();
  centreOnDesktop(*this);
}

MainWindow::~MainWindow() = default;

// There is no separate flag for the lock: the window counts as locked while the panel covers it.
// Code that depends on this must therefore run on the right side of cover() and uncover().
bool MainWindow::isLocked() const { return m_lockPanel->covering(); }

bool MainWindow::unlockRunning() const { return m_lockPanel->checking(); }

void MainWindow::setLinks(MainWindow::Links links) {
  m_links = std::move(links);
  updateLinkedButtons();
}

// A button whose callback is not set is disabled. The keyboard shortcuts are not switched off
// along with it, so the handlers test the callback again before they call it.
void MainWindow::updateLinkedButtons() {
  m_addCategoryButton->setEnabled(static_cast<bool>(m_links.showCategoryDialog));
  m_modifyCategoryButton->setEnabled(static_cast<bool>(m_links.showCategoryDialog));
  m_addContactButton->setEnabled(static_cast<bool>(m_links.showContactDialog));
  m_viewModifyContactButton->setEnabled(static_cast<bool>(m_links.showContactDialog));
  m_importButton->setEnabled(static_cast<bool>(m_links.importCsv));
  m_exportButton->setEnabled(static_cast<bool>(m_links.showExportDialog));
  m_settingsButton->setEnabled(static_cast<bool>(m_links.showSettings));
  m_aboutButton->setEnabled(static_cast<bool>(m_links.showAbout));
  m_sendMessageButton->setEnabled(static_cast<bool>(m_links.showSendMessage));
}

void MainWindow::connectHandlers() {
  const std::pair<QPushButton*, void (MainWindow::*)()> clicks[] = {
      {m_lockProgramButton, &MainWindow::lockByHand},
      {m_changeDefaultPasswordButton, &MainWindow::showSettings},
      {m_addCategoryButton, &MainWindow::addCategory},
      {m_modifyCategoryButton, &MainWindow::editCategory},
      {m_removeCategoryButton, &MainWindow::removeCategory},
      {m_addContactButton, &MainWindow::addContact},
      {m_viewModifyContactButton, &MainWindow::editContact},
      {m_removeContactButton, &MainWindow::removeCheckedContacts},
      {m_sendMessageButton, &MainWindow::sendMessage},
      {m_checkAllButton, &MainWindow::toggleCheckAll},
      {m_importButton, &MainWindow::importContacts},
      {m_exportButton, &MainWindow::exportContacts},
      {m_settingsButton, &MainWindow::showSettings},
      {m_aboutButton, &MainWindow::showAbout},
  };
  for (const auto& [button, handler] : clicks) connect(button, &QPushButton::clicked, this, guarded(this, handler));

  connect(m_categoryList, &QTreeView::clicked, this, guarded(this, &MainWindow::showSelectedCategory));
  connect(m_categoryList, &QTreeView::doubleClicked, this, guarded(this, &MainWindow::editCategoryFromList));
  connect(m_contactList, &QTreeView::doubleClicked, this, guarded(this, &MainWindow::editContactFromList));
  connect(m_contactList->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { runGuarded([&] { sortByColumn(column); }); });
  connect(m_verticalSplitter, &QSplitter::splitterMoved, this, guarded(this, &MainWindow::fitCategoryColumn));
  // The position of the handle is the width of the left panel. It is kept because
  // fitPanelsToWidth() restores it when the window changes size and rememberLayout() saves it.
  connect(m_verticalSplitter, &QSplitter::splitterMoved, this, [this](int position) { m_leftPanelWidth = position; });
  connect(m_undoBar, &UndoBar::undoAsked, this, guarded(this, &MainWindow::undoRemoval));
  // The panel emits unlocked before attemptEnded, so the window has been opened, or locked again
  // after an error, by the time unlockFinished follows.
  connect(m_lockPanel, &LockPanel::unlocked, this,
          [this](LockPanel::Attempt how) { openAfterUnlock(how == LockPanel::Attempt::AtFirstShow); });
  connect(m_lockPanel, &LockPanel::attemptEnded, this, &MainWindow::unlockFinished);
  connect(m_sync, &AddressBookSyncController::contactsChanged, this, guarded(this, &MainWindow::refill));
  connect(m_sync, &AddressBookSyncController::settingsWanted, this, guarded(this, &MainWindow::showSettings));
  connect(m_contactColumns, &ContactColumns::columnsChanged, this, &MainWindow::relistForNewColumns);

  connect(m_searchWidget, &SearchWidget::searchChanged, this, guarded(this, &MainWindow::applySearch));
  m_verticalSplitter->installEventFilter(this);
  buildShortcuts();
}

void MainWindow::buildShortcuts() {
  // On the main panel: while the lock panel covers it, it is disabled and
  // none of them acts.
  const std::pair<QKeySequence, void (MainWindow::*)()> keys[] = {
      {QKeySequence::New, &MainWindow::addContact},
      {QKeySequence(Qt::CTRL | Qt::Key_L), &MainWindow::lockByHand},
      {QKeySequence(Qt::CTRL | Qt::Key_E), &MainWindow::exportContacts},
      {QKeySequence(Qt::CTRL | Qt::Key_I), &MainWindow::importContacts},
      {QKeySequence(Qt::Key_F1), &MainWindow::showAbout},
      {QKeySequence::Undo, &MainWindow::undoRemoval},
  };
  for (const auto& [key, handler] : keys) {
    auto* shortcut = new QShortcut(key, m_mainPanel);
    connect(shortcut, &QShortcut::activated, this, guarded(this, handler));
  }
  // Only in the contacts list: elsewhere these keys edit text or press buttons.
  const std::pair<QKeySequence, void (MainWindow::*)()> listKeys[] = {
      {QKeySequence(Qt::Key_Delete), &MainWindow::removeCheckedOrHighlightedContacts},
      {QKeySequence(Qt::Key_F2), &MainWindow::editContact},
      {QKeySequence(Qt::Key_Return), &MainWindow::editContact},
      {QKeySequence(Qt::Key_Enter), &MainWindow::editContact},
  };
  // Qt has separate codes for the main Return key and the Enter key of the number pad, which is
  // why both are listed.
  for (const auto& [key, handler] : listKeys) {
    auto* shortcut = new QShortcut(key, m_contactList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, guarded(this, handler));
  }
  auto* find = new QShortcut(QKeySequence::Find, m_mainPanel);
  connect(find, &QShortcut::activated, m_searchWidget, &SearchWidget::focusSearch);
  // Belongs to the window and not to the main panel, so it also works while the panel is disabled
  // by a lock.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(quit, &QShortcut::activated, this, &QWidget::close);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == m_verticalSplitter) {
    // The splitter follows every change of the window's size; its new width is
    // known here, before it shares that width out between the panels.
    runGuarded([&] { fitPanelsToWidth(); });
  }
  // The event is only watched here: the base class returns false, so the splitter still handles
  // it.
  return QWidget::eventFilter(watched, event);
}

// ---- Start-up, lock and unlock ----

void MainWindow::initialise() { useUserNumbersInWindows(); }

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Un-minimising also shows the window; only a show by the program counts.
  if (!event->spontaneous()) runGuarded([&] { prepareToShow(); });
}

// The window closes in any case: finishClosing() runs guarded, and the event is accepted whatever
// came of it.
void MainWindow::closeEvent(QCloseEvent* event) {
  runGuarded([&] { finishClosing(); });
  event->accept();
  emit closed();
}

// Runs on each show by the program. Coming back from the send window, or with a password still
// being checked, it leaves everything as it is; otherwise it covers the window and tries the
// password the session holds.
void MainWindow::prepareToShow() {
  if (m_returnFromSendMessage || unlockRunning()) return;
  // Not lockProgram(), which wipes the session: tryPasswordInForce() still needs the password held
  // there.
  lock();
  // Known once the password in force has been tried.
  m_defaultPasswordInForce = false;
  updateDefaultPasswordNotes();
  m_lockPanel->tryPasswordInForce();
}

// Compares the password only while unlocked, since a lock wipes it; while locked the last known
// answer is used. With the default password in force, the note on the panel serves the locked
// window and the banner the open one.
void MainWindow::updateDefaultPasswordNotes() {
  if (!isLocked()) m_defaultPasswordInForce = isDefaultPassword(m_session.programPassword());
  m_lockPanel->setDefaultPasswordNoted(m_defaultPasswordInForce);
  m_defaultPasswordBanner->setVisible(m_defaultPasswordInForce && !isLocked());
}

void MainWindow::openAfterUnlock(bool atFirstShow) {
  // Comes first, because isLocked() goes by the panel: with it still up, the notes below would be
  // set as for a locked window. The main panel is enabled before the list asks for the focus,
  // which a disabled widget cannot take.
  m_lockPanel->uncover();
  m_mainPanel->setEnabled(true);
  // The keyboard goes on where the contacts are.
  if (isActiveWindow()) m_contactList->setFocus();
  updateDefaultPasswordNotes();
  completeUnlock(atFirstShow);
}

// Loads the settings, then opens the store, then fills the lists. When the settings cannot be
// read, the window is covered again before the message, so nothing behind it can be used
// meanwhile.
void MainWindow::completeUnlock(bool atFirstShow) {
  try {
    m_session.loadSettings(m_session.programPassword());
  } catch (const SettingsValueError& e) {
    // Running on half-read settings would let a later save overwrite the
    // values that were never read; stay locked instead.
    lock();
    showMessage(fromQ(tr("The settings cannot be read: %1").arg(QString::fromUtf8(e.what()))));
    return;
  } catch (const SettingsFileError& e) {
    lock();
    ui().showMessage(MessageKind::Error, e.what());
    return;
  }
  const StoreOpened opened = m_session.openStore(atFirstShow ? StoreOpening::FirstShow : StoreOpening::Activate);
  // Comes before refill(), so that the remembered columns are in place when the contacts are
  // fetched.
  restoreLayout();
  for (const Notice& notice : opened.notices) ui().showMessage(notice.kind, notice.text);
  // When the store did not open, the notices are all that is shown: no list is filled and the sync
  // does not start.
  if (opened) {
    refill();
    m_sync->start();
    showInterruptedSend();
  }
}

// Starts over after a change from elsewhere: the undo offer goes, the categories are read again
// and then the highlighted one is shown, which also ends a search. The order matters, because
// showSelectedCategory() works from the row that fillCategories() highlights.
void MainWindow::refill() {
  m_undoBar->withdraw();
  fillCategories();
  showSelectedCategory();
}

// Only closes off the window. Secrets and lists are left alone; lockProgram() clears those.
void MainWindow::lock() {
  // Disabled, the controls behind the panel cannot be reached with the keyboard either.
  m_mainPanel->setEnabled(false);
  m_lockPanel->cover();
}

// The order matters: the sync and the modal windows end before the data goes, the default password
// is looked up before m_session.lock() wipes it, and programLocked is emitted when all is done.
void MainWindow::lockProgram() {
  m_sync->stop();
  rejectModalWindows();
  // Known only until the password is wiped.
  m_defaultPasswordInForce = isDefaultPassword(m_session.programPassword());
  m_undoBar->withdraw();
  m_interruptedSendBar->hide();
  m_searchWidget->clear();
  lock();
  // Must follow lock(): now isLocked() is true, so the value found above is kept instead of being
  // compared again, and the banner goes away.
  updateDefaultPasswordNotes();
  m_contactModel->clear();
  m_categoryModel->setCategories({});
  m_session.lock();
  emit programLocked();
}

// If the window is already locked, a password check may still be running; it is refused so that
// its answer cannot open the window. Otherwise the guard is asked first, if one is set. Both
// Refused and Later end here without a lock; after Later, the window holding the work has to ask
// again.
void MainWindow::requestLock(LockTrigger trigger) {
  if (isLocked()) {
    m_lockPanel->refuseCheckUnderWay();
    return;
  }
  if (m_lockGuard && m_lockGuard(trigger) != LockReadiness::Ready) return;
  lockProgram();
}

void MainWindow::lockByHand() { requestLock(LockTrigger::ByHand); }

// The layout is stored only when the window is unlocked and a remembered value has changed.
// rememberLayout() is not even called while locked, because && stops at the first false. The
// result of saving is ignored, so closing goes on without it.
void MainWindow::finishClosing() {
  m_sync->stop();
  // The worker may be using the session.
  m_lockPanel->waitForCheck();
  // Saving needs the key, which only an unlocked session holds.
  if (!isLocked() && rememberLayout()) (void)m_session.saveSettings(m_session.programPassword());
  m_session.closeStore();
}

bool MainWindow::lockPanelShown() const { return m_lockPanel->covering(); }

// ---- Categories ----

namespace {

// Gives -1 when nothing is selected, which callers test before they use the row.
int selectedRow(const QTreeView* list) {
  const QModelIndexList rows = list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.constFirst().row();
}

}  // namespace

int MainWindow::selectedCategoryRow() const { return selectedRow(m_categoryList); }

int MainWindow::selectedContactRow() const {
  const int selected = selectedRow(m_contactList);
  if (selected >= 0) return selected;
  // A row reached with the keyboard (Tab into the list) is outlined but not
  // selected: while the list has the focus, that is the contact meant.
  const QModelIndex current = m_contactList->currentIndex();
  return m_contactList->hasFocus() && current.isValid() ? current.row() : -1;
}

// An empty list has no valid first index and is left alone. Setting the current index with these
// flags moves both the keyboard position and the selection to the same row.
void MainWindow::highlightFirstRow(QTreeView* list) {
  const QModelIndex first = list->model()->index(0, 0);
  if (first.isValid())
    list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Puts back only the button and its flag; the boxes in the list are not touched. The next click on
// the button then checks all.
void MainWindow::resetCheckAll() {
  m_allChecked = false;
  m_checkAllButton->setText(tr("Check all"));
}

void MainWindow::showSelectedCategory() {
  const int row = selectedCategoryRow();
  if (row < 0) return;
  // A search left in the box would disagree with the full category listed below.
  m_searchWidget->clear();
  // Set before fillContacts(), which builds the caption from m_categoryName.
  m_categoryName = m_categoryModel->category(row).name();
  m_searchWidget->setCategoryName(toQ(m_categoryName));
  m_categoryId = m_categoryModel->category(row).id();
  fillContacts(m_categoryId);
  resetCheckAll();
}

void MainWindow::editCategoryFromList() { editCategory(); }

void MainWindow::addCategory() {
  if (m_links.showCategoryDialog) m_links.showCategoryDialog(EditMode::Create, std::string());
  resetCheckAll();
}

void MainWindow::editCategory() {
  const int row = selectedCategoryRow();
  if (row < 0) return;
  m_categoryName = m_categoryModel->category(row).name();
  // The general category cannot be renamed, so the user is told here and the dialog does not open.
  if (isGeneralCategory(m_categoryName)) {
    showMessage(categoryOutcomeMessage(CategoryOutcome::IsGeneral, CategoryAction::Rename, m_categoryName));
  } else if (m_links.showCategoryDialog) {
    m_links.showCategoryDialog(EditMode::Update, m_categoryName);
  }
  resetCheckAll();
}

// Asks first only when the category holds contacts and is not the general one: an empty category
// goes at once, and the general one is left to the outcome IsGeneral, which is told below.
void MainWindow::removeCategory() {
  const int row = selectedCategoryRow();
  if (row < 0) return;
  m_categoryName = m_categoryModel->category(row).name();
  // The highlighted category is the one removed, after a question when it
  // holds contacts (they stay in their other categories).
  if (const std::size_t held = m_session.store().contactCountOfCategory(m_categoryModel->category(row).id());
      held > 0 && !isGeneralCategory(m_categoryName) &&
      !ui().askYesNo(fromQ(tr("Remove category")),
                     fromQ(tr("The category \"%1\" holds %n contact(s). Remove it? The contacts stay in their "
                              "other categories.",
                              nullptr, static_cast<int>(held))
                               .arg(toQ(m_categoryName))))) {
    return;
  }
  CategoryRemoval removal = removeCategoryKeeping(m_session.store(), m_categoryName);
  const CategoryOutcome outcome = removal.outcome;
  // An empty message means that this outcome needs no telling.
  if (const std::string message = categoryOutcomeMessage(outcome, CategoryAction::Remove, m_categoryName);
      !message.empty())
    showMessage(message);
  if (outcome == CategoryOutcome::Done)
    m_undoBar->offer(std::move(removal.removed), tr("Category \"%1\" removed").arg(toQ(m_categoryName)));
  // Any outcome but IsGeneral lists again, not just Done, so the lists show what the store holds
  // now.
  if (outcome != CategoryOutcome::IsGeneral) {
    m_searchWidget->clear();
    // Not refill(), which would withdraw the undo offer just made.
    fillCategories();
    // fillCategories() highlights the first row when the old category is gone, but does not change
    // m_categoryId. It is taken from that row here, or the contacts would be asked for by the
    // removed id.
    if (const int selected = selectedCategoryRow(); selected >= 0)
      m_categoryId = m_categoryModel->category(selected).id();
    fillContacts(m_categoryId);
  }
  resetCheckAll();
}

// ---- Contacts ----

void MainWindow::addContact() {
  if (m_links.showContactDialog) m_links.showContactDialog(EditMode::Create, 0);
  resetCheckAll();
}

void MainWindow::editContact() {
  const int row = selectedContactRow();
  if (row < 0) {
    showMessage(fromQ(tr("Please select (highlight) a contact")));
    return;
  }
  if (m_links.showContactDialog) m_links.showContactDialog(EditMode::Update, m_contactModel->contactId(row));
}

void MainWindow::editContactFromList() { editContact(); }

void MainWindow::removeCheckedContacts() {
  // Copied before the removal, which lists the contacts again; the message below depends on what
  // was checked at the start.
  const std::vector<std::int32_t> checked = checkedContactIds();
  removeContacts(checked);
  if (checked.empty()) showMessage(fromQ(tr("Please select (check) the contacts you want to remove")));
}

// Checked contacts go before the highlighted one: with two checked and a third highlighted, only
// the two are removed. With neither, the key does nothing and no message appears.
void MainWindow::removeCheckedOrHighlightedContacts() {
  if (m_contactModel->anyChecked()) {
    removeCheckedContacts();
  } else if (const int row = selectedContactRow(); row >= 0) {
    removeContacts({m_contactModel->contactId(row)});
  }
}

// Tells one message for each contact that was not found, so two missing ids mean two messages. An
// undo is offered only when something was removed. Listing again through relistContacts() keeps
// both that offer and a running search.
void MainWindow::removeContacts(const std::vector<std::int32_t>& ids) {
  ContactRemoval removal = removeContactsKeeping(m_session.store(), ids);
  for ([[maybe_unused]] std::int32_t gone : removal.missing) showMessage(kContactNotFoundMessage);
  // Counted before the removed items are moved into the undo bar.
  const auto count = static_cast<int>(removal.removed.contacts.size());
  if (count > 0)
    m_undoBar->offer(std::move(removal.removed),
                     count == 1 ? tr("1 contact removed") : tr("%1 contacts removed").arg(count));
  relistContacts();
}

// ---- Undo ----

bool MainWindow::undoOffered() const { return m_undoBar->offered(); }

void MainWindow::undoRemoval() {
  // The shortcut also gets here when nothing is offered.
  if (!m_undoBar->offered()) return;
  const RemovedItems removed = m_undoBar->take();
  restoreRemoved(m_session.store(), removed);
  // fillCategories() keeps the category chosen before, so the restored one has to be highlighted
  // by its name before its contacts are shown. When only contacts come back, the current listing
  // is enough.
  if (removed.category) {
    fillCategories();
    selectCategory(removed.category->name());
    showSelectedCategory();
  } else {
    relistContacts();
  }
}

// Highlights the first category with this name; without a match the selection stays as it is.
void MainWindow::selectCategory(const std::string& name) {
  for (int row = 0; row < m_categoryModel->rowCount(); ++row) {
    if (m_categoryModel->category(row).name() != name) continue;
    m_categoryList->selectionModel()->setCurrentIndex(m_categoryModel->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return;
  }
}

void MainWindow::toggleCheckAll() {
  m_allChecked = !m_allChecked;
  m_contactModel->setAllChecked(m_allChecked);
  m_checkAllButton->setText(m_allChecked ? tr("Uncheck all") : tr("Check all"));
}

void MainWindow::sendMessage() {
  if (!m_contactModel->anyChecked()) {
    showMessage(
        fromQ(tr("Please select (check) the contacts you want to contact.\n"
                 "Please notice that contacts without an email or a cellphone will not be added to the send lists.")));
    return;
  }
  if (m_links.showSendMessage) m_links.showSendMessage();
}

// ---- Search ----

void MainWindow::applySearch() {
  const int row = selectedCategoryRow();
  if (row < 0) return;
  // An emptied search box means going back to the whole category.
  if (!m_searchWidget->isSearching()) {
    showSelectedCategory();
    return;
  }
  m_categoryId = m_categoryModel->category(row).id();
  listFoundContacts();
  resetCheckAll();
}

// Repeats whatever is being shown, the search or the category, so a search survives removals, undo
// and edits. m_categoryId must already name the right category.
void MainWindow::relistContacts() {
  if (m_searchWidget->isSearching()) {
    listFoundContacts();
  } else {
    fillContacts(m_categoryId);
  }
  resetCheckAll();
}

// ---- Sorting ----

void MainWindow::sortByColumn(int column) {
  // A second click on the same column turns the order round; a click on another column keeps the
  // direction. After column 2 has been turned to descending, column 4 starts descending too.
  if (column == m_sortColumn) {
    m_sortAscending = !m_sortAscending;
  } else {
    m_sortColumn = column;
  }
  m_contactList->header()->setSortIndicatorShown(true);
  m_contactList->header()->setSortIndicator(m_sortColumn, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  sortContacts();
}

// Ends the sort, since a column number may stand for another field once the columns change. While
// locked, or without a store, there is nothing to list again.
void MainWindow::relistForNewColumns() {
  // The rows come again in store order, now with the texts of the columns shown.
  m_sortColumn = -1;
  if (isLocked() || !m_session.store().isConnected()) return;
  // Kept as contact ids, because listing again replaces the rows and may change their order.
  const std::vector<std::int32_t> checked = m_contactModel->checkedIds();
  relistContacts();
  m_contactModel->setCheckedIds(checked);
}

void MainWindow::sortContacts() {
  // -1 means that no column has been chosen, and the rows stay in store order.
  if (m_sortColumn < 0) return;
  const BusyCursor busy;
  m_contactModel->sortByColumn(m_sortColumn, m_sortAscending);
}

// ---- Window geometry ----

void MainWindow::fitPanelsToWidth() {
  // The left panel keeps its width and the right one takes the rest: a splitter 900 wide with a
  // handle of 5 and a left panel of 250 leaves 645. A window too narrow for that gives a negative
  // rest, which becomes 0.
  const int rest = m_verticalSplitter->width() - m_verticalSplitter->handleWidth() - m_leftPanelWidth;
  m_verticalSplitter->setSizes({m_leftPanelWidth, std::max(rest, 0)});
}

namespace {

QByteArray fromBase64(const std::string& text) { return QByteArray::fromBase64(QByteArray::fromStdString(text)); }
std::string toBase64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

// Every remembered window value in one text, to tell whether one changed.
std::string layoutText(const Settings& settings) {
  // Each value ends with a line break, so that text moving from one value to the next still makes
  // a difference: "ab" and "" would otherwise read like "a" and "b".
  std::string text;
  for (const std::string* value :
       {&settings.windowMainGeometry, &settings.windowMainSplitter, &settings.windowContactColumnWidths,
        &settings.windowContactColumnsShown, &settings.windowSendGeometry}) {
    text += *value;
    text += '\n';
  }
  return text;
}

}  // namespace

void MainWindow::restoreLayout() {
  const Settings& settings = m_session.settings();
  // Taken at each unlock, before the early return below, because the settings have just been
  // loaded again and rememberLayout() compares with them.
  m_loadedLayout = layoutText(settings);
  // Once a run: after a later unlock the window stays as the user has it now.
  if (std::exchange(m_layoutRestored, true)) return;
  if (!settings.windowMainGeometry.empty()) restoreGeometry(fromBase64(settings.windowMainGeometry));
  const std::vector<int> left = numbersFromSettings(settings.windowMainSplitter);
  // Anything but exactly one number is ignored and the width stays as it is. The clamp keeps a
  // stored width within the panel's limits: with limits of 150 and 400, a stored 600 becomes 400.
  if (left.size() == 1) {
    m_leftPanelWidth = std::clamp(left.front(), m_leftPanel->minimumWidth(), m_leftPanel->maximumWidth());
    fitPanelsToWidth();
  }
  m_contactColumns->restore(settings);
}

// Writes the current layout into the session's settings and tells whether saving is worthwhile.
// The send window's geometry is compared but not written here, so a change made to it in the
// settings during this run counts as well.
bool MainWindow::rememberLayout() {
  Settings& settings = m_session.settings();
  settings.windowMainGeometry = toBase64(saveGeometry());
  settings.windowMainSplitter = std::to_string(m_leftPanelWidth);
  m_contactColumns->remember(settings);
  return layoutText(settings) != m_loadedLayout;
}

void MainWindow::fitCategoryColumn() {
  m_categoryList->setColumnWidth(kCategoryNameColumn, m_categoryList->width() - 15);
}

// ---- Other windows ----

void MainWindow::importContacts() {
  // Happens before a file is chosen, so the offer is gone even when the user cancels.
  m_undoBar->withdraw();
  const std::optional<QString> file = file_dialogs::openFile(
      this, tr("Import contacts"), tr("Contacts (*.csv *.vcf *.vcard);;csv (*.csv);;vCard (*.vcf *.vcard)"),
      QStringLiteral("csv"));
  if (!file) {
    showMessage(fromQ(tr("Please select a CSV file")));
    return;
  }
  if (!m_links.importCsv) return;
  try {
    m_links.importCsv(fromQ(*file));
  } catch (...) {
    // A row failed part way: list the rows stored before it, then let the
    // error be reported.
    if (m_session.store().isConnected()) {
      try {
        refill();
      } catch (...) {
        // The first error is the one to report.
      }
    }
    // Throws the import's own error again: an error from refill() was dealt with inside the inner
    // catch, so the outer one is current here.
    throw;
  }
  // The categories are read again too, since an import can create new ones.
  refill();
}

void MainWindow::exportContacts() {
  if (m_links.showExportDialog) m_links.showExportDialog();
}

// The password may be another one when the settings window returns, so the notes about the default
// password are set again.
void MainWindow::showSettings() {
  if (m_links.showSettings) m_links.showSettings();
  updateDefaultPasswordNotes();
  m_sync->restartTimer();
}

void MainWindow::showAbout() {
  if (m_links.showAbout) m_links.showAbout();
}

// ---- What other windows ask ----

std::vector<std::string> MainWindow::categoryNames() const { return m_categoryModel->names(); }

std::string MainWindow::selectedCategoryName() const {
  const int row = selectedCategoryRow();
  return row < 0 ? std::string() : m_categoryModel->category(row).name();
}

std::vector<std::int32_t> MainWindow::checkedContactIds() const { return m_contactModel->checkedIds(); }

// Compares the category ids from before and after filling. With 1 and 4 before and 1, 4 and 7
// after, 7 is highlighted; if several are new, it is the first in list order. If none is, the
// choice made by fillCategories() stands.
void MainWindow::refillCategories() {
  m_undoBar->withdraw();
  std::vector<std::int32_t> before;
  for (int row = 0; row < m_categoryModel->rowCount(); ++row) before.push_back(m_categoryModel->category(row).id());
  fillCategories();
  // A category just added becomes the chosen one.
  for (int row = 0; row < m_categoryModel->rowCount(); ++row) {
    if (std::find(before.begin(), before.end(), m_categoryModel->category(row).id()) != before.end()) continue;
    m_categoryList->selectionModel()->setCurrentIndex(m_categoryModel->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    break;
  }
  // The contacts list shows the highlighted category's contacts, or Remove
  // would act on rows the caption does not describe.
  showSelectedCategory();
}

void MainWindow::refillContacts() {
  m_undoBar->withdraw();
  const int row = selectedCategoryRow();
  if (row < 0) return;
  m_categoryId = m_categoryModel->category(row).id();
  // The contact just edited stays highlighted, wherever the order puts it:
  // F2 then opens it again, not another one.
  const int highlighted = selectedContactRow();
  // Zero stands for no highlighted contact. The id is kept and not the row, because relisting may
  // move the contact.
  const std::int32_t kept = highlighted >= 0 ? m_contactModel->contactId(highlighted) : 0;
  // An applied search stays applied: the box, the caption and the list agree.
  relistContacts();
  // If the contact is no longer listed, highlightContact() finds nothing and the selection stays
  // as relisting left it.
  if (kept != 0) highlightContact(kept);
}

void MainWindow::highlightContact(std::int32_t contactId) {
  for (int row = 0; row < m_contactModel->rowCount(); ++row) {
    if (m_contactModel->contactId(row) != contactId) continue;
    const QModelIndex index = m_contactModel->index(row, 0);
    m_contactList->selectionModel()->setCurrentIndex(index,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_contactList->scrollTo(index);
    return;
  }
}

// ---- Filling the lists ----

void MainWindow::setContactsCaption() {
  // A group box title takes a single & as the mark of a shortcut letter, so a name such as "R&D"
  // goes through withoutMnemonics() first.
  m_contactsGroup->setTitle(tr("Contacts in the '%1' category").arg(withoutMnemonics(toQ(m_categoryName))));
}

void MainWindow::listContacts(ContactListing contacts) {
  m_contactModel->setContacts(std::move(contacts));
  // The rows come in store order; the user's sort, once chosen, stays.
  sortContacts();
}

// Sets m_categoryName to the highlighted category but leaves m_categoryId alone, which is used
// here to find the earlier choice. A caller that goes on to list contacts must take the id from
// the highlighted row. Without a connected store the list becomes empty.
void MainWindow::fillCategories() {
  std::vector<Category> categories;
  if (m_session.store().isConnected()) categories = m_session.store().allCategories();
  m_categoryModel->setCategories(std::move(categories));
  // The category the user chose stays chosen (through a rename, an import, a
  // sync or an unlock); the first one when it is gone.
  int chosen = 0;
  for (int row = 0; row < m_categoryModel->rowCount(); ++row) {
    if (m_categoryModel->category(row).id() == m_categoryId) chosen = row;
  }
  if (m_categoryModel->rowCount() > 0) {
    m_categoryList->selectionModel()->setCurrentIndex(m_categoryModel->index(chosen, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_categoryName = m_categoryModel->category(chosen).name();
  }
  setContactsCaption();
}

void MainWindow::fillContacts(std::int32_t categoryId) {
  const BusyCursor busy;
  setContactsCaption();
  // Asks the store only for the fields the model names, which is why a change of columns has to
  // list the contacts again.
  listContacts(m_session.store().listContactsOfCategory(categoryId, m_contactModel->fields()));
  highlightFirstRow(m_contactList);
}

void MainWindow::listFoundContacts() {
  const BusyCursor busy;
  // Stays empty when the search text is refused as too long: the user is told, and the list then
  // shows no contacts instead of the earlier results. Unlike fillContacts(), no row is highlighted
  // afterwards.
  ContactListing found;
  try {
    found = m_session.store().searchContacts(m_searchWidget->search(m_categoryId), m_contactModel->fields());
  } catch (const SearchTextTooLongError& refused) {
    showMessage(refused.what());
  }
  listContacts(std::move(found));
  if (m_searchWidget->searchesAllCategories()) {
    m_contactsGroup->setTitle(tr("Searching contacts in every category"));
  } else {
    m_contactsGroup->setTitle(tr("Searching contacts in the '%1' category").arg(withoutMnemonics(toQ(m_categoryName))));
  }
}

}  // namespace tolvane
