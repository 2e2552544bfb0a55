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
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>

#include "build_settings.h"
#include "common/process_safety.h"
#include "common/secure.h"
#include "common/user_interface.h"
#include "gui/address_book_sync_runner.h"
#include "gui/busy_cursor.h"
#include "gui/category_list_model.h"
#include "gui/contact_list_model.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"

namespace tolvane {
namespace {

bool isDefaultPassword(const std::string& password) { return password == build::DefaultProgramPassword; }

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
      {m_searchButton, &MainWindow::search},
      {m_resetSearchButton, &MainWindow::resetSearch},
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

  connect(m_passwordEdit, &QLineEdit::returnPressed, this, guarded(this, &MainWindow::unlock));
  connect(m_searchEdit, &QLineEdit::returnPressed, this, guarded(this, &MainWindow::search));
  m_verticalSplitter->installEventFilter(this);
  m_contactList->viewport()->installEventFilter(this);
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
  if (m_returnFromSendMessage) return;
  lock();
  tryUnlock(m_session.programPassword(), false);
  m_defaultPasswordInForce = !m_locked && isDefaultPassword(m_session.programPassword());
  updateDefaultPasswordNotes();
  if (m_locked) return;
  completeUnlock(Unlock::AtFirstShow);
}

void MainWindow::updateDefaultPasswordNotes() {
  if (!m_locked) m_defaultPasswordInForce = isDefaultPassword(m_session.programPassword());
  m_infoLabel->setVisible(m_defaultPasswordInForce);
  m_defaultPasswordBanner->setVisible(m_defaultPasswordInForce && !m_locked);
}

// The key derivation runs on a worker so that the window keeps drawing and
// answering; nothing else reaches the session meanwhile, as the window is locked.
void MainWindow::unlock() {
  if (m_unlockRunning || !m_locked) return;
  auto typed = std::make_shared<TypedPassword>(fromQ(m_passwordEdit->text()));
  m_passwordEdit->clear();
  joinUnlockWorker();
  setUnlockBusy(true);
  m_unlockWorker = std::thread([this, typed, replies = m_unlockReplies] {
    PasswordCheck check = PasswordCheck::Unusable;
    std::exception_ptr error;
    try {
      check = m_session.tryUnlockPassword(typed->text);
    } catch (...) {
      error = std::current_exception();
    }
    QMetaObject::invokeMethod(
        replies, [this, check, typed, error] { runGuarded([&] { finishUnlock(check, typed, error); }); },
        Qt::QueuedConnection);
  });
}

void MainWindow::finishUnlock(PasswordCheck check, const std::shared_ptr<TypedPassword>& typed,
                              std::exception_ptr error) {
  joinUnlockWorker();
  setUnlockBusy(false);
  if (error) std::rethrow_exception(error);
  applyPasswordCheck(check, true);
  if (m_locked) return;
  // Only a password that fits becomes the program's: the settings window and
  // the store creation save under it.
  m_session.setProgramPassword(typed->text);
  updateDefaultPasswordNotes();
  completeUnlock(Unlock::ByPassword);
}

void MainWindow::setUnlockBusy(bool busy) {
  m_unlockRunning = busy;
  m_unlockProgress->setVisible(busy);
  m_passwordEdit->setEnabled(!busy);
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
  for (const Notice& notice : opened.notices) ui().showMessage(notice.kind, notice.text);
  if (opened) {
    refill();
    syncAddressBook();  // Address book sync, after every unlock
    restartSyncTimer();
  }
}

void MainWindow::refill() {
  fillCategories();
  showSelectedCategory();
}

void MainWindow::lock() {
  showLockPanel();
  m_locked = true;
}

void MainWindow::lockProgram() {
  stopAddressBookSync();
  // Known only until the password is wiped.
  m_defaultPasswordInForce = isDefaultPassword(m_session.programPassword());
  lock();
  updateDefaultPasswordNotes();
  m_contactModel->clear();
  m_categoryModel->setCategories({});
  m_session.lock();
  emit programLocked();
}

void MainWindow::requestLock(LockTrigger trigger) {
  if (m_locked) return;
  if (m_lockGuard && m_lockGuard(trigger) != LockReadiness::Ready) return;
  lockProgram();
}

void MainWindow::lockByHand() { requestLock(LockTrigger::ByHand); }

void MainWindow::tryUnlock(const std::string& password, bool showError) {
  PasswordCheck check = PasswordCheck::Unusable;
  try {
    check = showError ? m_session.tryUnlockPassword(password)
                      : (m_session.checkProgramPassword(password) ? PasswordCheck::Fits : PasswordCheck::Unusable);
  } catch (const SettingsFileError& e) {
    ui().showMessage(MessageKind::Error, e.what());
  }
  applyPasswordCheck(check, showError);
}

void MainWindow::applyPasswordCheck(PasswordCheck check, bool showError) {
  if (check == PasswordCheck::Fits) {
    hideLockPanel();
    m_locked = false;
  } else if (check == PasswordCheck::MaybeDamaged) {
    showMessage(settingsMayBeDamagedMessage(m_session.settingsPath()));
  } else if (showError && check != PasswordCheck::Unusable) {
    showMessage(fromQ(tr("Wrong password")));
  }
}

void MainWindow::finishClosing() {
  stopAddressBookSync();
  // The worker may be using the session.
  joinUnlockWorker();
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

int MainWindow::selectedContactRow() const { return selectedRow(m_contactList); }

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
  m_categoryName = m_categoryModel->category(row).name();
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
  const CategoryOutcome outcome = m_session.store().removeCategoryChecked(m_categoryName);
  if (const std::string message = categoryOutcomeMessage(outcome, CategoryAction::Remove, m_categoryName);
      !message.empty())
    showMessage(message);
  if (outcome != CategoryOutcome::IsGeneral) {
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
  for ([[maybe_unused]] std::int32_t gone : m_session.store().removeContacts(checked))
    showMessage(kContactNotFoundMessage);
  showSelectedCategory();
  if (checked.empty()) showMessage(fromQ(tr("Please select (check) the contacts you want to remove")));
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

void MainWindow::search() {
  const int row = selectedCategoryRow();
  if (row < 0) return;
  m_categoryId = m_categoryModel->category(row).id();
  searchContactsList(m_categoryId, fromQ(m_searchEdit->text()),
                     static_cast<ContactField>(m_searchByCombo->currentData().toInt()));
  const QString category = toQ(m_categoryName);
  m_contactsGroup->setTitle(tr("Searching contacts in the '%1' category").arg(category));
  m_resetSearchButton->setToolTip(tr("Reset search. Shows again all the contacts of the category '%1'.").arg(category));
  m_resetSearchButton->setEnabled(true);
  resetCheckAll();
}

void MainWindow::resetSearch() {
  showSelectedCategory();
  m_contactsGroup->setTitle(tr("Contacts in the '%1' category").arg(toQ(m_categoryName)));
  m_searchEdit->clear();
  m_resetSearchButton->setEnabled(false);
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
  const int rest = m_verticalSplitter->width() - m_verticalSplitter->handleWidth() - kLeftPanelWidth;
  m_verticalSplitter->setSizes({kLeftPanelWidth, std::max(rest, 0)});
}

void MainWindow::fitCategoryColumn() {
  m_categoryList->setColumnWidth(kCategoryNameColumn, m_categoryList->width() - 15);
}

void MainWindow::fitContactColumns() {
  int designed = 0;
  for (int width : kContactColumnWidths) designed += width;
  const int available = std::max(m_contactList->viewport()->width(), designed);
  int left = available;
  for (int column = 0; column < ContactListModel::kColumnCount; ++column) {
    const bool last = column + 1 == ContactListModel::kColumnCount;
    const int width = last ? left : kContactColumnWidths[column] * available / designed;
    m_contactList->setColumnWidth(column, width);
    left -= width;
  }
}

// ---- Other windows ----

void MainWindow::importContacts() {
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
  if (m_syncRunner->isRunning()) m_syncStatusLabel->setText(tr("Sync stopped; the contacts here are as they were."));
  m_syncRunner->stop();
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
  fillCategories();
  // The caption now names the first category; the contacts list must show
  // that category's contacts, or Remove would act on rows the caption does
  // not describe.
  showSelectedCategory();
}

void MainWindow::refillContacts() {
  if (const int row = selectedCategoryRow(); row >= 0) fillContacts(m_categoryModel->category(row).id());
}

// ---- Filling the lists ----

void MainWindow::setContactsCaption() {
  m_contactsGroup->setTitle(tr("Contacts in the '%1' category").arg(toQ(m_categoryName)));
}

void MainWindow::listContacts(std::vector<ContactListing> contacts) {
  m_contactModel->setContacts(std::move(contacts));
  // The rows come in store order now; an arrow would claim a sort.
  m_contactList->header()->setSortIndicatorShown(false);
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
  listContacts(m_session.store().listContactsOfCategory(categoryId));
  highlightFirstRow(m_contactList);
}

void MainWindow::searchContactsList(std::int32_t categoryId, const std::string& text, ContactField field) {
  const BusyCursor busy;
  std::vector<ContactListing> found;
  try {
    found = m_session.store().listMatchingContacts(categoryId, text, field);
  } catch (const SearchTextTooLongError& refused) {
    showMessage(refused.what());
  }
  listContacts(std::move(found));
}

}  // namespace tolvane
