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

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

std::int32_t RowId(const QTreeWidgetItem& row, int idColumn) { return row.text(idColumn).toInt(); }

template <typename Handler>
auto Guarded(TFormMain* form, Handler handler) {
  return [form, handler] { RunHandler([&] { (form->*handler)(); }); };
}

}  // namespace

TFormMain::TFormMain(QWidget* parent) : QWidget(parent) {
  FormCreate();
  BuildLayout();
  ConnectHandlers();
  UpdateLinkedButtons();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TFormMain::~TFormMain() = default;

void TFormMain::SetLinks(TFormMainLinks links) {
  links_ = std::move(links);
  UpdateLinkedButtons();
}

void TFormMain::UpdateLinkedButtons() {
  BitBtnAddCategory->setEnabled(static_cast<bool>(links_.ShowNewCategory));
  BitBtnModifyCategory->setEnabled(static_cast<bool>(links_.ShowNewCategory));
  BitBtnAddContact->setEnabled(static_cast<bool>(links_.ShowContactDetails));
  BitBtnViewModifyContact->setEnabled(static_cast<bool>(links_.ShowContactDetails));
  BitBtnImport->setEnabled(static_cast<bool>(links_.ImportCsv));
  BitBtnExport->setEnabled(static_cast<bool>(links_.ShowExportOptions));
  BitBtnSettings->setEnabled(static_cast<bool>(links_.ShowSettings));
  BitBtnAbout->setEnabled(static_cast<bool>(links_.ShowAbout));
  BitBtnSendMessage->setEnabled(static_cast<bool>(links_.ShowSendMessage));
}

void TFormMain::ConnectHandlers() {
  const std::pair<QPushButton*, void (TFormMain::*)()> clicks[] = {
      {BitBtnActivate, &TFormMain::BitBtnActivateClick},
      {BitBtnLockProgram, &TFormMain::BitBtnLockProgramClick},
      {BitBtnAddCategory, &TFormMain::BitBtnAddCategoryClick},
      {BitBtnModifyCategory, &TFormMain::BitBtnModifyCategoryClick},
      {BitBtnRemoveCategory, &TFormMain::BitBtnRemoveCategoryClick},
      {BitBtnAddContact, &TFormMain::BitBtnAddContactClick},
      {BitBtnViewModifyContact, &TFormMain::BitBtnViewModifyContactClick},
      {BitBtnRemoveContact, &TFormMain::BitBtnRemoveContactClick},
      {BitBtnSendMessage, &TFormMain::BitBtnSendMessageClick},
      {BitBtnCheckAll, &TFormMain::BitBtnCheckAllClick},
      {BitBtnSearch, &TFormMain::BitBtnSearchClick},
      {BitBtnResetSearch, &TFormMain::BitBtnResetSearchClick},
      {BitBtnImport, &TFormMain::BitBtnImportClick},
      {BitBtnExport, &TFormMain::BitBtnExportClick},
      {BitBtnSettings, &TFormMain::BitBtnSettingsClick},
      {BitBtnAbout, &TFormMain::BitBtnAboutClick},
  };
  for (const auto& [button, handler] : clicks) connect(button, &QPushButton::clicked, this, Guarded(this, handler));

  connect(ListViewCategories, &QTreeWidget::itemClicked, this, Guarded(this, &TFormMain::ListViewCategoriesClick));
  connect(ListViewCategories, &QTreeWidget::itemDoubleClicked, this,
          Guarded(this, &TFormMain::ListViewCategoriesDblClick));
  connect(ListViewContacts, &QTreeWidget::itemDoubleClicked, this, Guarded(this, &TFormMain::ListViewContactsDblClick));
  connect(ListViewContacts->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { RunHandler([&] { ListViewContactsColumnClick(column); }); });
  connect(SplitterVertical, &QSplitter::splitterMoved, this, Guarded(this, &TFormMain::SplitterVerticalMoved));

  EditPassword->installEventFilter(this);
  EditSearch->installEventFilter(this);
  SplitterVertical->installEventFilter(this);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == EditPassword) RunHandler([&] { EditPasswordKeyDown(key); });
    if (watched == EditSearch) RunHandler([&] { EditSearchKeyDown(key); });
  } else if (event->type() == QEvent::Resize && watched == SplitterVertical) {
    // The splitter follows every change of the window's size; its new width is
    // known here, before it shares that width out between the panels.
    RunHandler([&] { FormResize(); });
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Start-up, lock and unlock ----

void TFormMain::FormCreate() {
  UseDotDecimalSeparator();
  SortColumn = -1;
  SortAscending = true;
}

void TFormMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Un-minimising also shows the window; only a show by the program counts.
  if (!event->spontaneous()) RunHandler([&] { FormShow(); });
}

void TFormMain::closeEvent(QCloseEvent* event) {
  RunHandler([&] { FormClose(); });
  event->accept();
  emit Closed();
}

void TFormMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (PanelLock->isVisible()) PanelLock->setGeometry(rect());
}

void TFormMain::FormShow() {
  if (ReturnFromSendMessage) return;
  TAuxuliary::LockProgram(*this);
  TAuxuliary::TryUnlock(*this, CurrentProgramPassword, false);
  if (ProgramLocked) return;
  CompleteUnlock(Unlock::AtFirstShow);
}

void TFormMain::BitBtnActivateClick() {
  std::string typed = FromQ(EditPassword->text());
  WipeOnExit wipeTyped(typed);
  TAuxuliary::TryUnlock(*this, typed, true);
  if (ProgramLocked) return;
  // Only a password that fits becomes the program's: the settings window and
  // the store creation save under it.
  Wipe(CurrentProgramPassword);
  CurrentProgramPassword = typed;
  CompleteUnlock(Unlock::ByPassword);
}

void TFormMain::CompleteUnlock(Unlock how) {
  try {
    TAuxuliary::LoadSettings(CurrentProgramPassword);
  } catch (const SettingsValueError& e) {
    // Running on half-read settings would let a later save overwrite the
    // values that were never read; stay locked instead.
    TAuxuliary::LockProgram(*this);
    showMessage(std::string("The settings cannot be read: ") + e.what());
    return;
  }
  const bool connected =
      TAuxuliary::OpenStore(how == Unlock::AtFirstShow ? StoreOpening::FirstShow : StoreOpening::Activate);
  if (connected) FillLists();
}

void TFormMain::FillLists() {
  TAuxuliary::FillCategories(*this);
  ListViewCategoriesClick();
}

void TFormMain::EditPasswordKeyDown(int key) {
  if (IsEnter(key)) BitBtnActivateClick();
}

void TFormMain::BitBtnLockProgramClick() { TAuxuliary::LockProgram(*this); }

void TFormMain::FormClose() { TAuxuliary::CloseStore(); }

void TFormMain::ShowLockPanel() {
  // Disabled, the controls behind the panel cannot be reached with the keyboard either.
  PanelMain->setEnabled(false);
  PanelLock->setGeometry(rect());
  PanelLock->show();
  PanelLock->raise();
  EditPassword->clear();
  EditPassword->setFocus();
}

void TFormMain::HideLockPanel() {
  PanelLock->hide();
  EditPassword->clear();
  PanelMain->setEnabled(true);
}

bool TFormMain::LockPanelShown() const { return !PanelLock->isHidden(); }

// ---- Categories ----

QTreeWidgetItem* TFormMain::SelectedCategoryRow() const {
  const QList<QTreeWidgetItem*> rows = ListViewCategories->selectedItems();
  return rows.isEmpty() ? nullptr : rows.constFirst();
}

QTreeWidgetItem* TFormMain::SelectedContactRow() const {
  const QList<QTreeWidgetItem*> rows = ListViewContacts->selectedItems();
  return rows.isEmpty() ? nullptr : rows.constFirst();
}

void TFormMain::ResetCheckAll() {
  AllChecked = false;
  BitBtnCheckAll->setText(QStringLiteral("Check all"));
}

void TFormMain::ListViewCategoriesClick() {
  const QTreeWidgetItem* row = SelectedCategoryRow();
  if (row == nullptr) return;
  CurrentCategoryName = FromQ(row->text(kCategoryNameColumn));
  CurrentCategoryId = RowId(*row, kCategoryIdColumn);
  TAuxuliary::FillContacts(*this, CurrentCategoryId);
  ResetCheckAll();
}

void TFormMain::ListViewCategoriesDblClick() { BitBtnModifyCategoryClick(); }

void TFormMain::BitBtnAddCategoryClick() {
  if (links_.ShowNewCategory) links_.ShowNewCategory(kFormActionNew, std::string());
  ResetCheckAll();
}

void TFormMain::BitBtnModifyCategoryClick() {
  const QTreeWidgetItem* row = SelectedCategoryRow();
  if (row == nullptr) return;
  CurrentCategoryName = FromQ(row->text(kCategoryNameColumn));
  if (IsGeneralCategory(CurrentCategoryName)) {
    showMessage("General category cannot be changed. (Main category).");
  } else if (links_.ShowNewCategory) {
    links_.ShowNewCategory(kFormActionUpdate, CurrentCategoryName);
  }
  ResetCheckAll();
}

void TFormMain::BitBtnRemoveCategoryClick() {
  const QTreeWidgetItem* row = SelectedCategoryRow();
  if (row == nullptr) return;
  CurrentCategoryName = FromQ(row->text(kCategoryNameColumn));
  if (IsGeneralCategory(CurrentCategoryName)) {
    showMessage("General category cannot be deleted. (Main category).");
  } else {
    TAuxuliary::RemoveCategory(CurrentCategoryName);
    TAuxuliary::FillCategories(*this);
    if (const QTreeWidgetItem* selected = SelectedCategoryRow())
      CurrentCategoryId = RowId(*selected, kCategoryIdColumn);
    TAuxuliary::FillContacts(*this, CurrentCategoryId);
  }
  ResetCheckAll();
}

// ---- Contacts ----

void TFormMain::BitBtnAddContactClick() {
  if (links_.ShowContactDetails) links_.ShowContactDetails(kFormActionNew, 0);
  ResetCheckAll();
}

void TFormMain::BitBtnViewModifyContactClick() {
  const QTreeWidgetItem* row = SelectedContactRow();
  if (row == nullptr) {
    showMessage("Please select (highlight) a contact");
    return;
  }
  CurrentContactId = RowId(*row, kContactIdColumn);
  if (links_.ShowContactDetails) links_.ShowContactDetails(kFormActionUpdate, CurrentContactId);
}

void TFormMain::ListViewContactsDblClick() { BitBtnViewModifyContactClick(); }

void TFormMain::BitBtnRemoveContactClick() {
  std::vector<std::int32_t> checked;
  for (int i = 0; i < ListViewContacts->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = ListViewContacts->topLevelItem(i);
    if (row->checkState(kContactNameColumn) == Qt::Checked) checked.push_back(RowId(*row, kContactIdColumn));
  }
  for (std::int32_t id : checked) {
    CurrentContactId = id;
    TAuxuliary::RemoveContact(id);
  }
  ListViewCategoriesClick();
  if (checked.empty()) showMessage("Please select (check) the contacts you want to remove");
}

void TFormMain::BitBtnCheckAllClick() {
  AllChecked = !AllChecked;
  const Qt::CheckState state = AllChecked ? Qt::Checked : Qt::Unchecked;
  for (int i = 0; i < ListViewContacts->topLevelItemCount(); ++i)
    ListViewContacts->topLevelItem(i)->setCheckState(kContactNameColumn, state);
  BitBtnCheckAll->setText(AllChecked ? QStringLiteral("Uncheck all") : QStringLiteral("Check all"));
}

void TFormMain::BitBtnSendMessageClick() {
  bool anyChecked = false;
  for (int i = 0; i < ListViewContacts->topLevelItemCount() && !anyChecked; ++i)
    anyChecked = ListViewContacts->topLevelItem(i)->checkState(kContactNameColumn) == Qt::Checked;
  if (!anyChecked) {
    showMessage(
        "Please select (check) the contacts you want to contact.\n"
        "Please notice that contacts without an email or a cellphone will not be added to the send lists.");
    return;
  }
  if (links_.ShowSendMessage) links_.ShowSendMessage();
}

// ---- Search ----

void TFormMain::EditSearchKeyDown(int key) {
  if (IsEnter(key)) BitBtnSearchClick();
}

void TFormMain::BitBtnSearchClick() {
  const QTreeWidgetItem* row = SelectedCategoryRow();
  if (row == nullptr) return;
  CurrentCategoryId = RowId(*row, kCategoryIdColumn);
  TAuxuliary::SearchContactsList(*this, CurrentCategoryId, FromQ(EditSearch->text()),
                                 FromQ(ComboBoxSearchBy->currentText()));
  const QString category = ToQ(CurrentCategoryName);
  GroupBoxContacts->setTitle(QStringLiteral("Searching contacts in the '") + category + QStringLiteral("' category"));
  BitBtnResetSearch->setToolTip(QStringLiteral("Reset search. Shows again all the contacts of the category '") +
                                category + QStringLiteral("'."));
  BitBtnResetSearch->setEnabled(true);
  ResetCheckAll();
}

void TFormMain::BitBtnResetSearchClick() {
  ListViewCategoriesClick();
  GroupBoxContacts->setTitle(QStringLiteral("Contacts in the '") + ToQ(CurrentCategoryName) +
                             QStringLiteral("' category"));
  EditSearch->clear();
  BitBtnResetSearch->setEnabled(false);
}

// ---- Sorting ----

void TFormMain::ListViewContactsColumnClick(int column) {
  if (column == SortColumn) {
    SortAscending = !SortAscending;
  } else {
    SortColumn = column;
  }
  ListViewContacts->header()->setSortIndicatorShown(true);
  ListViewContacts->header()->setSortIndicator(SortColumn, SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  SortContacts();
}

int TFormMain::ListViewContactsCompare(const QTreeWidgetItem& left, const QTreeWidgetItem& right) const {
  return CompareContactTexts(left.text(SortColumn).toStdString(), right.text(SortColumn).toStdString(), SortAscending);
}

void TFormMain::SortContacts() {
  if (SortColumn < 0) return;
  QTreeWidgetItem* current = ListViewContacts->currentItem();
  const QList<QTreeWidgetItem*> selected = ListViewContacts->selectedItems();
  QList<QTreeWidgetItem*> rows = ListViewContacts->invisibleRootItem()->takeChildren();
  std::stable_sort(rows.begin(), rows.end(), [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return ListViewContactsCompare(*a, *b) < 0;
  });
  ListViewContacts->addTopLevelItems(rows);
  if (current != nullptr) ListViewContacts->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  for (QTreeWidgetItem* row : selected) row->setSelected(true);
}

// ---- Window geometry ----

void TFormMain::FormResize() {
  const int rest = SplitterVertical->width() - SplitterVertical->handleWidth() - kLeftPanelWidth;
  SplitterVertical->setSizes({kLeftPanelWidth, std::max(rest, 0)});
}

void TFormMain::SplitterVerticalMoved() {
  ListViewCategories->setColumnWidth(kCategoryNameColumn, ListViewCategories->width() - 15);
}

// ---- Other windows ----

void TFormMain::BitBtnImportClick() {
  const std::optional<QString> file = FileDialogs::OpenFile(this, QStringLiteral("Import contacts"),
                                                            QStringLiteral("csv (*.csv)"), QStringLiteral("csv"));
  if (!file) {
    showMessage("Please select a CSV file");
    return;
  }
  if (links_.ImportCsv) links_.ImportCsv(FromQ(*file));
  FillLists();
}

void TFormMain::BitBtnExportClick() {
  if (links_.ShowExportOptions) links_.ShowExportOptions();
}

void TFormMain::BitBtnSettingsClick() {
  if (links_.ShowSettings) links_.ShowSettings();
}

void TFormMain::BitBtnAboutClick() {
  if (links_.ShowAbout) links_.ShowAbout();
}

}  // namespace tolvane
