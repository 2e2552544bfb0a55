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
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "exchange/field_limits.h"
#include "gui/address_book_sync_controller.h"
#include "gui/category_list_model.h"
#include "gui/contact_columns.h"
#include "gui/contact_list_model.h"
#include "gui/icons.h"
#include "gui/lock_panel.h"
#include "gui/main_window.h"
#include "gui/run_guarded.h"
#include "gui/search_widget.h"
#include "gui/undo_bar.h"
#include "gui/widget_helpers.h"
#include "store/contact.h"

namespace tolvane {
namespace {

// Leaves the size open: the category buttons stretch with their panel, while the other buttons go
// through sizedButton. An empty hint means no tooltip.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon,
                        const QString& hint = {}) {
  auto* button = named(new QPushButton(icon, caption, parent), name);
  button->setToolTip(hint);
  return button;
}

// Treats width and height as lower bounds and then fixes the size, so a longer translation widens
// the button instead of being cut. The measuring happens once, here: a caption, icon or font set
// later does not change the size.
QPushButton* sizedButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon,
                         const QString& hint, int width, int height) {
  QPushButton* button = makeButton(parent, name, caption, icon, hint);
  // The designed size, or the room its caption and icon need in the user's font.
  const QFontMetrics metrics = button->fontMetrics();
  // An & in a caption marks the shortcut letter and is not drawn, so it must not count. A caption
  // measuring 60 needs 60 + 12 = 72, and a 16 pixel icon brings that to 92, more than the 82 asked
  // for Import or Export.
  int needed = metrics.horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) + 12;
  // An icon alone counts too: with an empty caption and a 16 pixel icon the need is 0 + 12 + 16 +
  // 4 = 32, so the lock button asking for 30 becomes 32 wide.
  if (!icon.isNull()) needed += button->iconSize().width() + 4;
  button->setFixedSize(std::max(width, needed), std::max(height, metrics.height() + 8));
  return button;
}

// Turns a tree view into a flat, read-only table with one selected row, shared by the category and
// contact lists. The view does not take ownership of the model, so both callers give the model the
// window as its parent.
QTreeView* reportList(QWidget* parent, const char* name, QAbstractItemModel* model) {
  auto* list = named(new QTreeView(parent), name);
  // Comes first because the header has no sections until a model is set, and callers set column
  // widths right after this function returns.
  list->setModel(model);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  // Lets the view measure one row and use that height for the rest, which keeps long lists quick.
  // It holds only while the rows are equally tall.
  list->setUniformRowHeights(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  list->header()->setStretchLastSection(false);
  // Keeps the order on screen equal to the model's column numbers.
  list->header()->setSectionsMovable(false);
  return list;
}

// Big enough to show the lists on the screen at hand, and no bigger than it.
QSize firstSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no screen to measure, the window's minimum size is used.
  if (screen == nullptr) return {578, 408};
  const QSize available = screen->availableGeometry().size();
  // Multiplies before dividing, as integer division would make 3 / 5 zero. An available area of
  // 1920 x 1040 gives 1152 x 728; one of 800 x 600 gives 480, raised to 578, by 420.
  const QSize wanted(std::max(578, available.width() * 3 / 5), std::max(408, available.height() * 7 / 10));
  // The minimum is applied last and so wins: on a 500 x 400 area the result is still 578 x 408,
  // matching setMinimumSize in buildLayout.
  return wanted.boundedTo(available).expandedTo({578, 408});
}

}  // namespace

// Builds from the outside in, and the order matters: each build method fills members that later
// steps read, and the tab order can be set only when the controls exist and sit in this window.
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
  // The two bars sit above the main panel without a stretch factor, so spare height goes to the
  // panel. A hidden bar takes no room in the layout.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(buildDefaultPasswordBanner());
  outer->addWidget(buildInterruptedSendBar());
  outer->addWidget(m_mainPanel, 1);

  // Named for its upright handle: Qt::Horizontal puts the panels side by side.
  m_verticalSplitter = named(new QSplitter(Qt::Horizontal, m_mainPanel), "verticalSplitter");
  m_verticalSplitter->setHandleWidth(5);
  // Dragging the handle stops at the panels' minimum widths, 150 and 377, instead of folding one
  // away.
  m_verticalSplitter->setChildrenCollapsible(false);
  // The panels are created without a parent; adding them here makes the splitter their parent and
  // owner.
  m_verticalSplitter->addWidget(buildLeftPanel());
  m_verticalSplitter->addWidget(buildRightPanel());
  // When the window is resized, the extra width goes to the contacts and the categories keep
  // theirs.
  m_verticalSplitter->setStretchFactor(0, 0);
  m_verticalSplitter->setStretchFactor(1, 1);
  // The two sizes and the 5 pixel handle add up to the minimum width of 578. In a wider window the
  // splitter takes them as proportions and shares out the difference.
  m_verticalSplitter->setSizes({kLeftPanelWidth, 578 - kLeftPanelWidth - 5});
  auto* mainLayout = new QHBoxLayout(m_mainPanel);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->addWidget(m_verticalSplitter);

  // Not added to the outer layout, so it takes no row there. As a child of the window made after
  // the main panel, it stacks above it when both are shown.
  m_lockPanel = new LockPanel(m_session, this);
  // The method of this class without arguments, not QWidget's static one. It reads the pointers
  // the builders have filled, so it must stay after them.
  setTabOrder();
  // Wide enough for the search row's texts, where the screen has the room:
  // at the smallest width the search box's field names would be cut.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    resize(QSize(std::max(width(), sizeHint().width()), height()).boundedTo(screen->availableGeometry().size()));
}

// Returns the panel without a parent; buildLayout hands it to the splitter.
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

  // The trailing spaces belong to the text that translations are looked up by, so changing them
  // here loses the translation until the catalogs follow.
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
    // Fixed height but free width: these buttons follow the panel as the splitter moves between
    // 150 and 300.
    button->setFixedHeight(30);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    categories->addWidget(button);
  }

  m_lockProgramButton =
      sizedButton(m_leftPanel, "lockProgramButton", QString(), themedIcon("system-lock-screen", ":/icons/lock.svg"),
                  tr("Lock Tolvane (Ctrl+L)"), 30, 30);

  // The button shows an icon and no text, so a screen reader needs this name.
  m_lockProgramButton->setAccessibleName(tr("Lock"));
  auto* left = new QVBoxLayout(m_leftPanel);
  left->setContentsMargins(7, 0, 10, 19);
  left->setSpacing(14);
  left->addWidget(m_categoriesGroup, 1);
  left->addWidget(m_lockProgramButton, 0, Qt::AlignLeft);
  return m_leftPanel;
}

// The panel must exist before buildContactsGroup runs, since that method uses m_rightPanel as the
// group's parent.
QWidget* MainWindow::buildRightPanel() {
  m_rightPanel = named(new QWidget, "rightPanel");
  // The margins of 8 and 11 leave 358, exactly four buttons of 82 and three gaps of 10, as long as
  // no caption made a button wider.
  m_rightPanel->setMinimumWidth(377);

  auto* right = new QVBoxLayout(m_rightPanel);
  right->setContentsMargins(8, 0, 11, 19);
  right->setSpacing(14);
  right->addWidget(buildContactsGroup(), 1);

  m_importButton =
      sizedButton(m_rightPanel, "importButton", tr("Import"), themedIcon("document-open", QStyle::SP_DialogOpenButton),
                  tr("Import contacts from a CSV or vCard file (Ctrl+I).\nIn a CSV file of this program the last "
                     "column holds the contact's categories, separated by #."),
                  82, 30);
  m_exportButton = sizedButton(m_rightPanel, "exportButton", tr("Export"),
                               themedIcon("document-save-as", QStyle::SP_DialogSaveButton),
                               tr("Export contacts to a CSV or vCard file (Ctrl+E)"), 82, 30);
  m_settingsButton =
      sizedButton(m_rightPanel, "settingsButton", tr("Settings"),
                  themedIcon("preferences-system", QStyle::SP_ComputerIcon), tr("Settings for Tolvane"), 82, 30);
  m_aboutButton =
      sizedButton(m_rightPanel, "aboutButton", tr("About"), themedIcon("help-about", QStyle::SP_MessageBoxInformation),
                  tr("About box and help (F1)"), 82, 30);
  // Created before the rows are put together, because its makeRow supplies the last one below.
  m_sync = new AddressBookSyncController(m_session, m_rightPanel);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(10);
  for (QPushButton* button : {m_importButton, m_exportButton, m_settingsButton, m_aboutButton})
    bottom->addWidget(button);
  m_undoBar = new UndoBar(m_rightPanel);
  bottom->addWidget(m_undoBar, 1);
  // While the undo bar is hidden this spacer takes the free width and keeps the buttons at the
  // left; while it shows, its stretch of 1 gives the room to the bar.
  bottom->addStretch(0);
  right->addLayout(bottom);
  right->addLayout(m_sync->makeRow());
  return m_rightPanel;
}

QWidget* MainWindow::buildContactsGroup() {
  m_contactsGroup = named(new QGroupBox(tr("Contacts"), m_rightPanel), "contactsGroup");

  m_contactModel = new ContactListModel(this);
  m_contactList = reportList(m_contactsGroup, "contactList", m_contactModel);
  // Takes the view and the model by reference, so both must be made first.
  m_contactColumns = new ContactColumns(*m_contactList, *m_contactModel);
  // Sorting is ours (by byte comparison), run only on a header click.
  m_contactList->setSortingEnabled(false);
  m_contactList->setAccessibleName(tr("Contacts"));
  // Must follow setSortingEnabled(false), which also turns header clicks off; without this line a
  // click on a header could not start a sort.
  m_contactList->header()->setSectionsClickable(true);
  m_contactList->header()->setSortIndicatorShown(false);

  m_addContactButton =
      sizedButton(m_contactsGroup, "addContactButton", tr("Add"), themedIcon("contact-new", QStyle::SP_FileIcon),
                  tr("Add a new contact (Ctrl+N)"), 110, 30);
  m_viewModifyContactButton = sizedButton(m_contactsGroup, "viewModifyContactButton", tr("View/Modify"),
                                          themedIcon("document-edit", QStyle::SP_FileDialogContentsView),
                                          tr("View and modify a selected contact (F2 or Enter in the list)"), 110, 30);
  m_removeContactButton =
      sizedButton(m_contactsGroup, "removeContactButton", tr("Remove"), themedIcon("edit-delete", QStyle::SP_TrashIcon),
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
  // Column 3 is empty and takes the spare width, so the buttons stay together at the left: 3 x 110
  // + 2 x 7 = 344 at their designed size.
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
  // Without this the widget would not paint its palette's background and the yellow would not
  // show.
  m_defaultPasswordBanner->setAutoFillBackground(true);
  // As tall as its text: the lists below take the rest of the window.
  m_defaultPasswordBanner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QPalette yellow = m_defaultPasswordBanner->palette();
  yellow.setColor(QPalette::Window, QColor(255, 244, 179));
  // Text color is set along with the background, as a dark theme's light text would be hard to
  // read on pale yellow.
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
  // An explicit hide keeps the banner out of sight when the window itself is shown, until
  // something shows it.
  m_defaultPasswordBanner->hide();
  return m_defaultPasswordBanner;
}

// Links the controls into one chain of Tab stops, a pair at a time from the front. A new control
// must be added to this list at its place, or it stays wherever its creation put it in the chain.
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
    QWidget* const previous =
        order[i - 1] == m_searchWidget->firstInTabOrder() ? m_searchWidget->lastInTabOrder() : order[i - 1];
    // At i = 10 the check-all button is linked to the search row's first control; at i = 11 the
    // row's last control is linked to the contact list. Linking from the first one again would
    // push the list into the middle of the row.
    QWidget::setTabOrder(previous, order[i]);
  }
}

}  // namespace tolvane
