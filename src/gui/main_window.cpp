#include "gui/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <utility>

#include "build_settings.h"
#include "common/process_safety.h"
#include "common/secure.h"
#include "common/user_interface.h"
#include "gui/address_book_sync_runner.h"
#include "gui/busy_cursor.h"
#include "gui/category_list_model.h"
#include "gui/contact_list_model.h"
#include "gui/interrupted_send_bar.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/search_widget.h"
#include "gui/widget_helpers.h"

namespace tolvane {
namespace {

bool isDefaultPassword(std::string_view password) { return password == build::DefaultProgramPassword; }

template <typename Handler>
auto guarded(MainWindow* form, Handler handler) {
  return [form, handler] { runGuarded([&] { (form->*handler)(); }); };
}

}  // namespace

MainWindow::MainWindow(Session& session, QWidget* parent) : QWidget(parent), m_session(session) {
  initialise();
  buildLayout();
  connectHandlers();
  setUpAddressBookSync();
  updateLinkedButtons();
  centreOnDesktop(*this);
}

MainWindow::~MainWindow() { joinUnlockWorker(); }

struct MainWindow::TypedPassword {
  std::string text;
  explicit TypedPassword(std::string typed) : text(std::move(typed)) {}
  ~TypedPassword() { wipe(text); }
  TypedPassword(const TypedPassword&) = delete;
  TypedPassword& operator=(const TypedPassword&) = delete;
};

void MainWindow::joinUnlockWorker() {
  if (m_unlockWorker.joinable()) m_unlockWorker.join();
}

void MainWindow::setLinks(MainWindow::Links links) {
  m_links = std::move(links);
  updateLinkedButtons();
}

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
      {m_activateButton, &MainWindow::unlock},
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
      {m_undoButton, &MainWindow::undoRemoval},
  };
  for (const auto& [button, handler] : clicks) connect(button, &QPushButton::clicked, this, guarded(this, handler));

  connect(m_categoryList, &QTreeView::clicked, this, guarded(this, &MainWindow::showSelectedCategory));
  connect(m_categoryList, &QTreeView::doubleClicked, this, guarded(this, &MainWindow::editCategoryFromList));
  connect(m_contactList, &QTreeView::doubleClicked, this, guarded(this, &MainWindow::editContactFromList));
  connect(m_contactList->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { runGuarded([&] { sortByColumn(column); }); });
  connect(m_verticalSplitter, &QSplitter::splitterMoved, this, guarded(this, &MainWindow::fitCategoryColumn));
  connect(m_verticalSplitter, &QSplitter::splitterMoved, this, [this](int position) { m_leftPanelWidth = position; });
  connect(m_contactList->header(), &QHeaderView::sectionResized, this,
          [this](int column, int, int newWidth) { keepUserColumnWidth(column, newWidth); });

  connect(m_passwordEdit, &QLineEdit::returnPressed, this, guarded(this, &MainWindow::unlock));
  connect(m_searchWidget, &SearchWidget::searchChanged, this, guarded(this, &MainWindow::applySearch));
  m_verticalSplitter->installEventFilter(this);
  m_contactList->viewport()->installEventFilter(this);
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
  for (const auto& [key, handler] : listKeys) {
    auto* shortcut = new QShortcut(key, m_contactList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, guarded(this, handler));
  }
  auto* find = new QShortcut(QKeySequence::Find, m_mainPanel);
  connect(find, &QShortcut::activated, m_searchWidget, &SearchWidget::focusSearch);
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(quit, &QShortcut::activated, this, &QWidget::close);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == m_verticalSplitter) {
    // The splitter follows every change of the window's size; its new width is
    // known here, before it shares that width out between the panels.
    runGuarded([&] { fitPanelsToWidth(); });
  } else if (event->type() == QEvent::Resize && watched == m_contactList->viewport()) {
    fitContactColumns();
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Start-up, lock and unlock ----

void MainWindow::initialise() { useDotDecimalSeparator(); }

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Un-minimising also shows the window; only a show by the program counts.
  if (!event->spontaneous()) runGuarded([&] { prepareToShow(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  runGuarded([&] { finishClosing(); });
  event->accept();
  emit closed();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_lockPanel->isVisible()) m_lockPanel->setGeometry(rect());
}

void MainWindow::prepareToShow() {
  if (m_returnFromSendMessage || m_unlockRunning) return;
  lock();
  // Known once the password in force has been tried.
  m_defaultPasswordInForce = false;
  updateDefaultPasswordNotes();
  startUnlock(std::make_shared<TypedPassword>(std::string(m_session.programPassword().view())), Unlock::AtFirstShow);
}

void MainWindow::updateDefaultPasswordNotes() {
  if (!m_locked) m_defaultPasswordInForce = isDefaultPassword(m_session.programPassword());
  m_infoLabel->setVisible(m_defaultPasswordInForce);
  m_defaultPasswordBanner->setVisible(m_defaultPasswordInForce && !m_locked);
}

void MainWindow::unlock() {
  if (m_unlockRunning && m_triedAtFirstShow) m_typedUnlockWaiting = true;
  if (m_unlockRunning || !m_locked) return;
  auto typed = std::make_shared<TypedPassword>(fromQ(m_passwordEdit->text()));
  m_passwordEdit->clear();
  startUnlock(std::move(typed), Unlock::ByPassword);
}

// The key derivation runs on a worker so that the window keeps drawing and
// answering; nothing else reaches the session meanwhile, as the window is locked.
void MainWindow::startUnlock(std::shared_ptr<TypedPassword> password, Unlock how) {
  joinUnlockWorker();
  m_lockAskedWhileUnlocking = false;
  m_triedAtFirstShow = how == Unlock::AtFirstShow;
  setUnlockBusy(true);
  m_unlockWorker = std::thread([this, password, how, replies = m_unlockReplies] {
    PasswordCheck check = PasswordCheck::Unusable;
    std::exception_ptr error;
    try {
      // The password in force, tried at the first show, is no try of the
      // user's: it neither counts towards a damaged file nor says it is wrong.
      if (how == Unlock::ByPassword)
        check = m_session.tryUnlockPassword(password->text);
      else if (m_session.checkProgramPassword(password->text))
        check = PasswordCheck::Fits;
    } catch (...) {
      error = std::current_exception();
    }
    QMetaObject::invokeMethod(
        replies,
        [this, check, password, how, error] {
          const bool lockWon = m_lockAskedWhileUnlocking;
          runGuarded([&] { finishUnlock(check, password, how, error); });
          emit unlockFinished();
          if (std::exchange(m_typedUnlockWaiting, false) && m_locked && !lockWon) runGuarded([&] { unlock(); });
        },
        Qt::QueuedConnection);
  });
}

void MainWindow::finishUnlock(PasswordCheck check, const std::shared_ptr<TypedPassword>& password, Unlock how,
                              std::exception_ptr error) {
  joinUnlockWorker();
  setUnlockBusy(false);
  if (m_lockAskedWhileUnlocking) {
    // A lock asked for meanwhile (the screen locked) wins: the key just
    // derived is wiped with the other secrets.
    m_lockAskedWhileUnlocking = false;
    m_session.lock();
    return;
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const SettingsFileError& e) {
      // A missing or damaged file is said as such, never as a wrong password.
      ui().showMessage(MessageKind::Error, e.what());
      return;
    }
  }
  applyPasswordCheck(check, how == Unlock::ByPassword);
  if (m_locked) return;
  // Only a password that fits becomes the program's: the settings window and
  // the store creation save under it.
  if (how == Unlock::ByPassword) m_session.setProgramPassword(password->text);
  updateDefaultPasswordNotes();
  completeUnlock(how);
}

void MainWindow::setUnlockBusy(bool busy) {
  m_unlockRunning = busy;
  m_unlockProgress->setVisible(busy);
  // What the user types while the password in force is tried is kept.
  m_passwordEdit->setEnabled(!busy || m_triedAtFirstShow);
  m_activateButton->setEnabled(!busy);
  if (!busy) m_passwordEdit->setFocus();
}

void MainWindow::completeUnlock(Unlock how) {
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
  const StoreOpened opened =
      m_session.openStore(how == Unlock::AtFirstShow ? StoreOpening::FirstShow : StoreOpening::Activate);
  restoreLayout();
  for (const Notice& notice : opened.notices) ui().showMessage(notice.kind, notice.text);
  if (opened) {
    refill();
    syncAddressBook();  // Address book sync, after every unlock
    restartSyncTimer();
    showInterruptedSend();
  }
}

void MainWindow::refill() {
  withdrawUndo();
  fillCategories();
  showSelectedCategory();
}

void MainWindow::lock() {
  showLockPanel();
  m_locked = true;
}

void MainWindow::lockProgram() {
  stopAddressBookSync();
  rejectModalWindows();
  // Known only until the password is wiped.
  m_defaultPasswordInForce = isDefaultPassword(m_session.programPassword());
  withdrawUndo();
  m_interruptedSendBar->hide();
  m_searchWidget->clear();
  lock();
  updateDefaultPasswordNotes();
  m_contactModel->clear();
  m_categoryModel->setCategories({});
  m_session.lock();
  emit programLocked();
}

void MainWindow::requestLock(LockTrigger trigger) {
  if (m_locked) {
    m_lockAskedWhileUnlocking = m_unlockRunning;
    return;
  }
  if (m_lockGuard && m_lockGuard(trigger) != LockReadiness::Ready) return;
  lockProgram();
}

void MainWindow::lockByHand() { requestLock(LockTrigger::ByHand); }

void MainWindow::applyPasswordCheck(PasswordCheck check, bool showError) {
  if (check == PasswordCheck::Fits) {
    hideLockPanel();
    m_locked = false;
  } else if (check == PasswordCheck::MaybeDamaged) {
    showMessage(settingsMayBeDamagedMessage(m_session.settingsPath()));
  } else if (showError && check != PasswordCheck::Unusable) {
    showMessage(fromQ(tr("Wrong password")));
    // The next try replaces the wrong text instead of being appended to it.
    m_passwordEdit->selectAll();
  }
}

void MainWindow::finishClosing() {
  stopAddressBookSync();
  // The worker may be using the session.
  joinUnlockWorker();
  // Saving needs the key, which only an unlocked session holds.
  if (!m_locked && rememberLayout()) (void)m_session.saveSettings(m_session.programPassword());
  m_session.closeStore();
}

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
  // The keyboard goes on where the contacts are.
  if (isActiveWindow()) m_contactList->setFocus();
}

bool MainWindow::lockPanelShown() const { return !m_lockPanel->isHidden(); }

// ---- Categories ----

namespace {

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

void MainWindow::highlightFirstRow(QTreeView* list) {
  const QModelIndex first = list->model()->index(0, 0);
  if (first.isValid())
    list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::resetCheckAll() {
  m_allChecked = false;
  m_checkAllButton->setText(tr("Check all"));
}

void MainWindow::showSelectedCategory() {
  const int row = selectedCategoryRow();
  if (row < 0) return;
  m_searchWidget->clear();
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
  if (isGeneralCategory(m_categoryName)) {
    showMessage(categoryOutcomeMessage(CategoryOutcome::IsGeneral, CategoryAction::Rename, m_categoryName));
  } else if (m_links.showCategoryDialog) {
    m_links.showCategoryDialog(EditMode::Update, m_categoryName);
  }
  resetCheckAll();
}

void MainWindow::removeCategory() {
  const int row = selectedCategoryRow();
  if (row < 0) return;
  m_categoryName = m_categoryModel->category(row).name();
  CategoryRemoval removal = removeCategoryKeeping(m_session.store(), m_categoryName);
  const CategoryOutcome outcome = removal.outcome;
  if (const std::string message = categoryOutcomeMessage(outcome, CategoryAction::Remove, m_categoryName);
      !message.empty())
    showMessage(message);
  if (outcome == CategoryOutcome::Done)
    offerUndo(std::move(removal.removed), tr("Category \"%1\" removed").arg(toQ(m_categoryName)));
  if (outcome != CategoryOutcome::IsGeneral) {
    m_searchWidget->clear();
    fillCategories();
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
  const std::vector<std::int32_t> checked = checkedContactIds();
  removeContacts(checked);
  if (checked.empty()) showMessage(fromQ(tr("Please select (check) the contacts you want to remove")));
}

void MainWindow::removeCheckedOrHighlightedContacts() {
  if (m_contactModel->anyChecked()) {
    removeCheckedContacts();
  } else if (const int row = selectedContactRow(); row >= 0) {
    removeContacts({m_contactModel->contactId(row)});
  }
}

void MainWindow::removeContacts(const std::vector<std::int32_t>& ids) {
  ContactRemoval removal = removeContactsKeeping(m_session.store(), ids);
  for ([[maybe_unused]] std::int32_t gone : removal.missing) showMessage(kContactNotFoundMessage);
  const auto count = static_cast<int>(removal.removed.contacts.size());
  if (count > 0)
    offerUndo(std::move(removal.removed), count == 1 ? tr("1 contact removed") : tr("%1 contacts removed").arg(count));
  relistContacts();
}

// ---- Undo ----

void MainWindow::offerUndo(RemovedItems removed, const QString& text) {
  m_lastRemoval = std::move(removed);
  m_undoLabel->setText(text);
  m_undoPanel->show();
}

void MainWindow::withdrawUndo() {
  // What was removed is contact data: none of it stays behind in freed memory.
  for (Contact& contact : m_lastRemoval.contacts) contact.wipeTexts();
  m_lastRemoval = {};
  m_undoLabel->clear();
  m_undoPanel->hide();
}

bool MainWindow::undoOffered() const { return !m_lastRemoval.empty(); }

void MainWindow::undoRemoval() {
  if (m_lastRemoval.empty()) return;
  const RemovedItems removed = std::move(m_lastRemoval);
  withdrawUndo();
  restoreRemoved(m_session.store(), removed);
  if (removed.category) {
    fillCategories();
    selectCategory(removed.category->name());
    showSelectedCategory();
  } else {
    relistContacts();
  }
}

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
  if (!m_searchWidget->isSearching()) {
    showSelectedCategory();
    return;
  }
  m_categoryId = m_categoryModel->category(row).id();
  listFoundContacts();
  resetCheckAll();
}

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
  if (column == m_sortColumn) {
    m_sortAscending = !m_sortAscending;
  } else {
    m_sortColumn = column;
  }
  m_contactList->header()->setSortIndicatorShown(true);
  m_contactList->header()->setSortIndicator(m_sortColumn, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  sortContacts();
}

void MainWindow::sortContacts() {
  if (m_sortColumn < 0) return;
  const BusyCursor busy;
  m_contactModel->sortByColumn(m_sortColumn, m_sortAscending);
}

// ---- Window geometry ----

void MainWindow::fitPanelsToWidth() {
  const int rest = m_verticalSplitter->width() - m_verticalSplitter->handleWidth() - m_leftPanelWidth;
  m_verticalSplitter->setSizes({m_leftPanelWidth, std::max(rest, 0)});
}

namespace {

QByteArray fromBase64(const std::string& text) { return QByteArray::fromBase64(QByteArray::fromStdString(text)); }
std::string toBase64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

std::vector<int> readNumbers(const std::string& text) {
  std::vector<int> numbers;
  for (const QString& part : QString::fromStdString(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int number = part.toInt(&ok);
    if (!ok) return {};
    numbers.push_back(number);
  }
  return numbers;
}

// Every remembered window value in one text, to tell whether one changed.
std::string layoutText(const Settings& settings) {
  std::string text;
  for (const std::string* value :
       {&settings.windowMainGeometry, &settings.windowMainSplitter, &settings.windowContactColumnWidths,
        &settings.windowContactColumnsShown, &settings.windowSendGeometry}) {
    text += *value;
    text += '\n';
  }
  return text;
}

std::string writeNumbers(const std::vector<int>& numbers) {
  std::string text;
  for (int number : numbers) {
    if (!text.empty()) text += ',';
    text += std::to_string(number);
  }
  return text;
}

}  // namespace

void MainWindow::restoreLayout() {
  const Settings& settings = m_session.settings();
  m_loadedLayout = layoutText(settings);
  // Once a run: after a later unlock the window stays as the user has it now.
  if (std::exchange(m_layoutRestored, true)) return;
  if (!settings.windowMainGeometry.empty()) restoreGeometry(fromBase64(settings.windowMainGeometry));
  const std::vector<int> left = readNumbers(settings.windowMainSplitter);
  if (left.size() == 1) {
    m_leftPanelWidth = std::clamp(left.front(), m_leftPanel->minimumWidth(), m_leftPanel->maximumWidth());
    fitPanelsToWidth();
  }
  restoreContactColumns(settings.windowContactColumnsShown);
  const std::vector<int> widths = readNumbers(settings.windowContactColumnWidths);
  if (widths.size() == m_columnWidths.size() &&
      std::all_of(widths.begin(), widths.end(), [](int width) { return width > 0 && width < 100000; })) {
    m_columnWidths = widths;
    fitContactColumns();
  }
}

bool MainWindow::rememberLayout() {
  Settings& settings = m_session.settings();
  settings.windowMainGeometry = toBase64(saveGeometry());
  settings.windowMainSplitter = std::to_string(m_leftPanelWidth);
  settings.windowContactColumnWidths = writeNumbers(m_columnWidths);
  settings.windowContactColumnsShown = shownContactColumnsText();
  return layoutText(settings) != m_loadedLayout;
}

void MainWindow::keepUserColumnWidth(int column, int newWidth) {
  if (m_fittingColumns || column < 0 || column >= static_cast<int>(m_columnWidths.size())) return;
  // The user dragged a column's edge: from now on the columns keep these
  // proportions when the list changes its width.
  for (int c = 0; c < static_cast<int>(m_columnWidths.size()); ++c)
    m_columnWidths[static_cast<std::size_t>(c)] = c == column ? newWidth : m_contactList->columnWidth(c);
}

void MainWindow::fitCategoryColumn() {
  m_categoryList->setColumnWidth(kCategoryNameColumn, m_categoryList->width() - 15);
}

void MainWindow::fitContactColumns() {
  const int columns = m_contactModel->columnCount();
  m_columnWidths.resize(static_cast<std::size_t>(columns), kExtraContactColumnWidth);
  int designed = (columns - ContactListModel::kColumnCount) * kExtraContactColumnWidth;
  for (int width : kContactColumnWidths) designed += width;
  int proportions = 0;
  for (int width : m_columnWidths) proportions += width;
  const int available = std::max(m_contactList->viewport()->width(), designed);
  const bool wasFitting = std::exchange(m_fittingColumns, true);
  int left = available;
  for (int column = 0; column < columns; ++column) {
    const bool last = column + 1 == columns;
    const int width = last ? left : m_columnWidths[static_cast<std::size_t>(column)] * available / proportions;
    m_contactList->setColumnWidth(column, width);
    left -= width;
  }
  m_fittingColumns = wasFitting;
}

// ---- Other windows ----

void MainWindow::importContacts() {
  withdrawUndo();
  const std::optional<QString> file = FileDialogs::openFile(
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
    throw;
  }
  refill();
}

void MainWindow::exportContacts() {
  if (m_links.showExportDialog) m_links.showExportDialog();
}

void MainWindow::showSettings() {
  if (m_links.showSettings) m_links.showSettings();
  updateDefaultPasswordNotes();
  restartSyncTimer();
}

// ---- Address book sync ----

void MainWindow::setUpAddressBookSync() {
  m_syncRunner = new AddressBookSyncRunner(m_session, this);
  m_syncTimer = new QTimer(this);
  connect(m_syncButton, &QPushButton::clicked, this, [this] { runGuarded([this] { syncAddressBook(); }); });
  connect(m_syncTimer, &QTimer::timeout, this, &MainWindow::syncAddressBook);
  connect(m_syncRunner, &AddressBookSyncRunner::progressed, m_syncStatusLabel, &QLabel::setText);
  connect(m_syncRunner, &AddressBookSyncRunner::finished, this, &MainWindow::showSyncResult);
}

void MainWindow::syncAddressBook() {
  if (m_locked || m_syncRunner->isRunning() || m_session.settings().carddavUrl.empty()) return;
  m_syncButton->setEnabled(false);
  m_syncRunner->start();
  if (!m_syncRunner->isRunning()) m_syncButton->setEnabled(true);
}

void MainWindow::restartSyncTimer() {
  const int minutes = m_session.settings().carddavSyncMinutes;
  if (minutes > 0 && !m_locked) {
    m_syncTimer->start(std::chrono::minutes(minutes));
  } else {
    m_syncTimer->stop();
  }
}

void MainWindow::stopAddressBookSync() {
  m_syncTimer->stop();
  const bool running = m_syncRunner->isRunning();
  const int kept = m_syncRunner->stop();
  if (running && kept == 0) m_syncStatusLabel->setText(tr("Sync stopped; the contacts here are as they were."));
  if (running && kept > 0) {
    m_syncStatusLabel->setText(
        tr("Sync stopped; the %1 contacts received so far are kept, and the next sync goes on from there.")
            .arg(syncCountText(static_cast<std::size_t>(kept))));
  }
  m_syncButton->setEnabled(true);
}

void MainWindow::showSyncResult(const QString& text, bool changedContacts) {
  m_syncButton->setEnabled(true);
  m_syncStatusLabel->setText(text);
  if (changedContacts) refill();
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

void MainWindow::refillCategories() {
  withdrawUndo();
  fillCategories();
  // The caption now names the first category; the contacts list must show
  // that category's contacts, or Remove would act on rows the caption does
  // not describe.
  showSelectedCategory();
}

void MainWindow::refillContacts() {
  withdrawUndo();
  const int row = selectedCategoryRow();
  if (row < 0) return;
  m_categoryId = m_categoryModel->category(row).id();
  // An applied search stays applied: the box, the caption and the list agree.
  relistContacts();
}

// ---- Filling the lists ----

void MainWindow::setContactsCaption() {
  m_contactsGroup->setTitle(tr("Contacts in the '%1' category").arg(withoutMnemonics(toQ(m_categoryName))));
}

void MainWindow::listContacts(ContactListing contacts) {
  m_contactModel->setContacts(std::move(contacts));
  // The rows come in store order; the user's sort, once chosen, stays.
  sortContacts();
}

void MainWindow::fillCategories() {
  std::vector<Category> categories;
  if (m_session.store().isConnected()) categories = m_session.store().allCategories();
  m_categoryModel->setCategories(std::move(categories));
  highlightFirstRow(m_categoryList);
  if (m_categoryModel->rowCount() > 0) m_categoryName = m_categoryModel->category(0).name();
  setContactsCaption();
}

void MainWindow::fillContacts(std::int32_t categoryId) {
  const BusyCursor busy;
  setContactsCaption();
  listContacts(m_session.store().listContactsOfCategory(categoryId, m_contactModel->fields()));
  highlightFirstRow(m_contactList);
}

void MainWindow::listFoundContacts() {
  const BusyCursor busy;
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
