// Builds the controls of the main window and its lock panel.
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "build_settings.h"
#include "exchange/field_limits.h"
#include "gui/category_list_model.h"
#include "gui/contact_list_model.h"
#include "gui/icons.h"
#include "gui/main_window.h"
#include "gui/run_guarded.h"
#include "gui/search_widget.h"
#include "gui/widget_helpers.h"
#include "store/contact.h"

namespace tolvane {
namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon,
                        const QString& hint = {}) {
  auto* button = named(new QPushButton(icon, caption, parent), name);
  button->setToolTip(hint);
  return button;
}

QPushButton* sizedButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon,
                         const QString& hint, int width, int height) {
  QPushButton* button = makeButton(parent, name, caption, icon, hint);
  // The designed size, or the room its caption and icon need in the user's font.
  const QFontMetrics metrics = button->fontMetrics();
  int needed = metrics.horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) + 12;
  if (!icon.isNull()) needed += button->iconSize().width() + 4;
  button->setFixedSize(std::max(width, needed), std::max(height, metrics.height() + 8));
  return button;
}

QTreeView* reportList(QWidget* parent, const char* name, QAbstractItemModel* model) {
  auto* list = named(new QTreeView(parent), name);
  list->setModel(model);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  return list;
}

// Big enough to show the lists on the screen at hand, and no bigger than it.
QSize firstSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {578, 408};
  const QSize available = screen->availableGeometry().size();
  const QSize wanted(std::max(578, available.width() * 3 / 5), std::max(408, available.height() * 7 / 10));
  return wanted.boundedTo(available).expandedTo({578, 408});
}

}  // namespace

void MainWindow::buildLayout() {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(tr("Tolvane - The secure contact organizer"));
  setWindowIcon(windowIcon());
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
  setMinimumSize(578, 408);
  resize(firstSize());

  m_mainPanel = named(new QWidget(this), "mainPanel");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(buildDefaultPasswordBanner());
  outer->addWidget(buildInterruptedSendBar());
  outer->addWidget(m_mainPanel, 1);

  m_verticalSplitter = named(new QSplitter(Qt::Horizontal, m_mainPanel), "verticalSplitter");
  m_verticalSplitter->setHandleWidth(5);
  m_verticalSplitter->setChildrenCollapsible(false);
  m_verticalSplitter->addWidget(buildLeftPanel());
  m_verticalSplitter->addWidget(buildRightPanel());
  m_verticalSplitter->setStretchFactor(0, 0);
  m_verticalSplitter->setStretchFactor(1, 1);
  m_verticalSplitter->setSizes({kLeftPanelWidth, 578 - kLeftPanelWidth - 5});
  auto* mainLayout = new QHBoxLayout(m_mainPanel);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->addWidget(m_verticalSplitter);

  buildLockPanel();
  setTabOrder();
  // Wide enough for the search row's texts, where the screen has the room:
  // at the smallest width the search box's field names would be cut.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    resize(QSize(std::max(width(), sizeHint().width()), height()).boundedTo(screen->availableGeometry().size()));
}

QWidget* MainWindow::buildLeftPanel() {
  m_leftPanel = named(new QWidget, "leftPanel");
  m_leftPanel->setMinimumWidth(150);
  m_leftPanel->setMaximumWidth(300);

  m_categoriesGroup = named(new QGroupBox(tr("Categories"), m_leftPanel), "categoriesGroup");
  m_categoryModel = new CategoryListModel(this);
  m_categoryList = reportList(m_categoriesGroup, "categoryList", m_categoryModel);
  m_categoryList->setHeaderHidden(true);
  m_categoryList->setAccessibleName(tr("Categories"));
  m_categoryList->setColumnWidth(kCategoryNameColumn, 150);
  m_categoryList->setIconSize(QSize(16, 16));

  m_addCategoryButton = makeButton(m_categoriesGroup, "addCategoryButton", tr("Add     "),
                                   themedIcon("folder-new", QStyle::SP_FileDialogNewFolder),
                                   tr("Add a new category (group of contacts)"));
  m_modifyCategoryButton = makeButton(m_categoriesGroup, "modifyCategoryButton", tr("Modify  "),
                                      themedIcon("document-properties", QStyle::SP_FileDialogDetailedView),
                                      tr("Modify a selected category"));
  m_removeCategoryButton =
      makeButton(m_categoriesGroup, "removeCategoryButton", tr("Remove"),
                 themedIcon("edit-delete", QStyle::SP_TrashIcon), tr("Remove a selected category"));
  auto* categories = new QVBoxLayout(m_categoriesGroup);
  categories->setContentsMargins(6, 2, 6, 6);
  categories->setSpacing(2);
  categories->addWidget(m_categoryList, 1);
  categories->addSpacing(4);
  for (QPushButton* button : {m_addCategoryButton, m_modifyCategoryButton, m_removeCategoryButton}) {
    button->setFixedHeight(30);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    categories->addWidget(button);
  }

  m_lockProgramButton =
      sizedButton(m_leftPanel, "lockProgramButton", QString(), themedIcon("system-lock-screen", ":/icons/lock.svg"),
                  tr("Lock Tolvane (Ctrl+L)"), 30, 30);

  m_lockProgramButton->setAccessibleName(tr("Lock"));
  auto* left = new QVBoxLayout(m_leftPanel);
  left->setContentsMargins(7, 0, 10, 19);
  left->setSpacing(14);
  left->addWidget(m_categoriesGroup, 1);
  left->addWidget(m_lockProgramButton, 0, Qt::AlignLeft);
  return m_leftPanel;
}

QWidget* MainWindow::buildRightPanel() {
  m_rightPanel = named(new QWidget, "rightPanel");
  m_rightPanel->setMinimumWidth(377);

  auto* right = new QVBoxLayout(m_rightPanel);
  right->setContentsMargins(8, 0, 11, 19);
  right->setSpacing(14);
  right->addWidget(buildContactsGroup(), 1);

  m_importButton = sizedButton(
      m_rightPanel, "importButton", tr("Import"), themedIcon("document-open", QStyle::SP_DialogOpenButton),
      tr("Import contacts from a CSV or vCard file (Ctrl+I).\nIn a CSV file of this program the last "
         "column holds the contact's categories, separated by #."),
      82, 30);
  m_exportButton = sizedButton(m_rightPanel, "exportButton", tr("Export"),
                               themedIcon("document-save-as", QStyle::SP_DialogSaveButton),
                               tr("Export contacts to a CSV or vCard file (Ctrl+E)"), 82, 30);
  m_settingsButton = sizedButton(m_rightPanel, "settingsButton", tr("Settings"),
                                 themedIcon("preferences-system", QStyle::SP_ComputerIcon),
                                 tr("Settings for Tolvane"), 82, 30);
  m_aboutButton =
      sizedButton(m_rightPanel, "aboutButton", tr("About"),
                  themedIcon("help-about", QStyle::SP_MessageBoxInformation), tr("About box and help (F1)"), 82, 30);
  // Address book sync
  m_syncButton =
      sizedButton(m_rightPanel, "syncButton", tr("Sync now"), themedIcon("view-refresh", QStyle::SP_BrowserReload),
                  tr("Sync the contacts with the address book on the server"), 100, 30);
  m_syncStatusLabel = named(new QLabel(m_rightPanel), "syncStatusLabel");
  m_syncStatusLabel->setWordWrap(true);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(10);
  for (QPushButton* button : {m_importButton, m_exportButton, m_settingsButton, m_aboutButton})
    bottom->addWidget(button);
  buildUndoBar();
  bottom->addWidget(m_undoPanel, 1);
  bottom->addStretch(0);
  right->addLayout(bottom);
  auto* syncRow = new QHBoxLayout;
  syncRow->setSpacing(10);
  syncRow->addWidget(m_syncButton);
  syncRow->addWidget(m_syncStatusLabel, 1);
  right->addLayout(syncRow);
  return m_rightPanel;
}

void MainWindow::buildUndoBar() {
  m_undoPanel = named(new QWidget(m_rightPanel), "undoPanel");
  m_undoLabel = named(new QLabel(m_undoPanel), "undoLabel");
  m_undoButton = named(new QPushButton(tr("&Undo"), m_undoPanel), "undoButton");
  m_undoButton->setToolTip(tr("Put back what was removed (Ctrl+Z)"));
  auto* bar = new QHBoxLayout(m_undoPanel);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addWidget(m_undoLabel, 1);
  bar->addWidget(m_undoButton);
  m_undoPanel->hide();
}

QWidget* MainWindow::buildContactsGroup() {
  m_contactsGroup = named(new QGroupBox(tr("Contacts"), m_rightPanel), "contactsGroup");

  m_contactModel = new ContactListModel(this);
  m_contactList = reportList(m_contactsGroup, "contactList", m_contactModel);
  for (int column = 0; column < ContactListModel::kColumnCount; ++column)
    m_contactList->setColumnWidth(column, kContactColumnWidths[column]);
  // Sorting is ours (by byte comparison), run only on a header click.
  m_contactList->setSortingEnabled(false);
  m_contactList->setAccessibleName(tr("Contacts"));
  m_contactList->header()->setSectionsClickable(true);
  m_contactList->header()->setSortIndicatorShown(false);
  buildContactColumnMenu();

  m_addContactButton =
      sizedButton(m_contactsGroup, "addContactButton", tr("Add"),
                  themedIcon("contact-new", QStyle::SP_FileIcon), tr("Add a new contact (Ctrl+N)"), 110, 30);
  m_viewModifyContactButton = sizedButton(m_contactsGroup, "viewModifyContactButton", tr("View/Modify"),
                                          themedIcon("document-edit", QStyle::SP_FileDialogContentsView),
                                          tr("View and modify a selected contact (F2 or Enter in the list)"), 110, 30);
  m_removeContactButton = sizedButton(
      m_contactsGroup, "removeContactButton", tr("Remove"), themedIcon("edit-delete", QStyle::SP_TrashIcon),
      tr("Remove checked contacts (Delete in the list: the checked or else the highlighted one)"), 110, 30);
  m_sendMessageButton =
      sizedButton(m_contactsGroup, "sendMessageButton", tr("Contact"), themedIcon("mail-send", QStyle::SP_ArrowForward),
                  tr("Contact your contacts !"), 110, 30);
  m_checkAllButton =
      sizedButton(m_contactsGroup, "checkAllButton", tr("Check all"),
                  themedIcon("edit-select-all", QStyle::SP_DialogApplyButton), tr("Check/uncheck all"), 110, 30);
  auto* buttons = new QGridLayout;
  buttons->setHorizontalSpacing(7);
  buttons->setVerticalSpacing(2);
  buttons->addWidget(m_addContactButton, 0, 0);
  buttons->addWidget(m_viewModifyContactButton, 0, 1);
  buttons->addWidget(m_removeContactButton, 0, 2);
  buttons->addWidget(m_sendMessageButton, 1, 0);
  buttons->addWidget(m_checkAllButton, 1, 1);
  buttons->setColumnStretch(3, 1);

  auto* contacts = new QVBoxLayout(m_contactsGroup);
  contacts->setContentsMargins(6, 2, 6, 6);
  contacts->setSpacing(4);
  m_searchWidget = new SearchWidget(m_contactsGroup);
  contacts->addWidget(m_searchWidget);
  contacts->addWidget(m_contactList, 1);
  contacts->addSpacing(2);
  contacts->addLayout(buttons);
  return m_contactsGroup;
}

QWidget* MainWindow::buildDefaultPasswordBanner() {
  m_defaultPasswordBanner = named(new QFrame(this), "defaultPasswordBanner");
  m_defaultPasswordBanner->setAutoFillBackground(true);
  // As tall as its text: the lists below take the rest of the window.
  m_defaultPasswordBanner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QPalette yellow = m_defaultPasswordBanner->palette();
  yellow.setColor(QPalette::Window, QColor(255, 244, 179));
  yellow.setColor(QPalette::WindowText, Qt::black);
  m_defaultPasswordBanner->setPalette(yellow);
  auto* text = named(new QLabel(tr("Tolvane still uses the default password: anyone who knows it can open your "
                                   "contacts."),
                                m_defaultPasswordBanner),
                     "defaultPasswordBannerLabel");
  text->setWordWrap(true);
  m_changeDefaultPasswordButton =
      named(new QPushButton(tr("Change password"), m_defaultPasswordBanner), "changeDefaultPasswordButton");
  m_changeDefaultPasswordButton->setAutoDefault(false);
  auto* layout = new QHBoxLayout(m_defaultPasswordBanner);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->addWidget(text, 1);
  layout->addWidget(m_changeDefaultPasswordButton);
  m_defaultPasswordBanner->hide();
  return m_defaultPasswordBanner;
}

void MainWindow::buildLockPanel() {
  m_lockPanel = named(new QFrame(this), "lockPanel");
  m_lockPanel->setAutoFillBackground(true);
  QPalette blue = m_lockPanel->palette();
  blue.setColor(QPalette::Window, QColor(0, 0, 255));
  blue.setColor(QPalette::WindowText, Qt::white);
  m_lockPanel->setPalette(blue);

  m_passwordLabel = named(new QLabel(tr("Password : "), m_lockPanel), "passwordLabel");
  m_passwordLabel->move(80, 72);
  m_passwordEdit = named(new QLineEdit(m_lockPanel), "passwordEdit");
  m_passwordEdit->setEchoMode(QLineEdit::Password);
  m_passwordEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  m_passwordEdit->setGeometry(80, 96, 335, 24);
  m_passwordLabel->setBuddy(m_passwordEdit);
  m_activateButton = makeButton(m_lockPanel, "activateButton", tr("Activate"),
                                themedIcon("go-next", QStyle::SP_ArrowForward));
  m_activateButton->setGeometry(80, 128, 100, 30);
  // Moves while the typed password is checked, which takes a moment.
  m_unlockProgress = named(new QProgressBar(m_lockPanel), "unlockProgress");
  m_unlockProgress->setRange(0, 0);
  m_unlockProgress->setTextVisible(false);
  m_unlockProgress->setGeometry(190, 133, 225, 20);
  m_unlockProgress->hide();
  m_unlockReplies = new QObject(this);
  m_infoLabel = named(new QLabel(tr("Default password : ") +
                                     QString::fromUtf8(build::DefaultProgramPassword.data(),
                                                       static_cast<qsizetype>(build::DefaultProgramPassword.size())),
                                 m_lockPanel),
                      "infoLabel");
  m_infoLabel->move(80, 168);
  m_infoLabel->adjustSize();
  m_passwordLabel->adjustSize();
  m_lockPanel->hide();
}

void MainWindow::setTabOrder() {
  QWidget* const order[] = {m_addCategoryButton,
                            m_modifyCategoryButton,
                            m_removeCategoryButton,
                            m_categoryList,
                            m_lockProgramButton,
                            m_addContactButton,
                            m_viewModifyContactButton,
                            m_removeContactButton,
                            m_sendMessageButton,
                            m_checkAllButton,
                            m_searchWidget->firstInTabOrder(),
                            m_contactList,
                            m_importButton,
                            m_exportButton,
                            m_settingsButton,
                            m_aboutButton};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    // The search row keeps its own order inside.
    QWidget* const previous = order[i - 1] == m_searchWidget->firstInTabOrder() ? m_searchWidget->lastInTabOrder()
                                                                                : order[i - 1];
    QWidget::setTabOrder(previous, order[i]);
  }
  QWidget::setTabOrder(m_passwordEdit, m_activateButton);
}

}  // namespace tolvane

namespace tolvane {

// ---- Further columns of the contacts list ----

void MainWindow::buildContactColumnMenu() {
  m_contactColumnMenu = named(new QMenu(this), "contactColumnMenu");
  for (std::size_t i = ContactListModel::kColumnCount; i < kContactTextCount; ++i) {
    const auto field = static_cast<ContactField>(i);
    QAction* action = m_contactColumnMenu->addAction(
        withoutMnemonics(QCoreApplication::translate("tolvane::FieldLabel", fieldLabel(field))));
    action->setObjectName(QStringLiteral("showColumn_") + QString::fromLatin1(contactColumnName(field)));
    action->setCheckable(true);
    action->setData(static_cast<int>(i));
    connect(action, &QAction::triggered, this,
            [this, field](bool checked) { runGuarded([&] { showContactColumn(field, checked); }); });
  }
  QHeaderView* header = m_contactList->header();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  header->setToolTip(tr("Right-click to choose the columns shown"));
  connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& position) {
    updateContactColumnMenu();
    m_contactColumnMenu->popup(header->viewport()->mapToGlobal(position));
  });
}

void MainWindow::updateContactColumnMenu() {
  const std::vector<ContactField>& shown = m_contactModel->fields();
  for (QAction* action : m_contactColumnMenu->actions()) {
    const auto field = static_cast<ContactField>(action->data().toInt());
    action->setChecked(std::find(shown.begin(), shown.end(), field) != shown.end());
  }
}

void MainWindow::showContactColumn(ContactField field, bool shown) {
  if (static_cast<int>(field) < ContactListModel::kColumnCount) return;
  const std::vector<ContactField>& fields = m_contactModel->fields();
  std::vector<ContactField> extra(fields.begin() + ContactListModel::kColumnCount, fields.end());
  extra.erase(std::remove(extra.begin(), extra.end(), field), extra.end());
  if (shown) extra.push_back(field);
  const std::size_t before = fields.size();
  // The header's own changes of widths while the columns change are not the user's.
  const bool wasFitting = std::exchange(m_fittingColumns, true);
  m_contactModel->setExtraFields(extra);
  m_fittingColumns = wasFitting;
  if (m_contactModel->fields().size() == before) return;
  // The rows come again in store order, now with the texts of the columns
  // shown; the user's column widths stay, a new column takes its first width.
  m_sortColumn = -1;
  m_columnWidths.resize(ContactListModel::kColumnCount);
  m_columnWidths.resize(m_contactModel->fields().size(), kExtraContactColumnWidth);
  updateContactColumnMenu();
  if (!m_locked && m_session.store().isConnected()) {
    const std::vector<std::int32_t> checked = m_contactModel->checkedIds();
    m_fittingColumns = true;
    relistContacts();
    m_fittingColumns = wasFitting;
    m_contactModel->setCheckedIds(checked);
  }
  fitContactColumns();
}

void MainWindow::restoreContactColumns(const std::string& shown) {
  std::vector<ContactField> extra;
  for (const QString& part : QString::fromStdString(shown).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int number = part.trimmed().toInt(&ok);
    // A number no field has is passed over: the other columns still show.
    if (ok && number >= ContactListModel::kColumnCount && number < static_cast<int>(kContactTextCount))
      extra.push_back(static_cast<ContactField>(number));
  }
  const bool wasFitting = std::exchange(m_fittingColumns, true);
  m_contactModel->setExtraFields(extra);
  m_fittingColumns = wasFitting;
  m_columnWidths.resize(m_contactModel->fields().size(), kExtraContactColumnWidth);
  updateContactColumnMenu();
}

std::string MainWindow::shownContactColumnsText() const {
  std::string text;
  const std::vector<ContactField>& fields = m_contactModel->fields();
  for (std::size_t i = ContactListModel::kColumnCount; i < fields.size(); ++i) {
    if (!text.empty()) text += ',';
    text += std::to_string(static_cast<int>(fields[i]));
  }
  return text;
}

}  // namespace tolvane
