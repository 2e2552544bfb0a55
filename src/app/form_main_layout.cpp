// Builds the controls of the main window and its lock panel.
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/form_main.h"
#include "app/icons.h"
#include "build_settings.h"
#include "store/contact.h"

namespace tolvane {
namespace {

// Returns the widget with its own type, so that creating it, naming it and storing it in a typed
// member fit in one expression. Names are read as Latin-1.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The parent owns the button. Without a hint the tooltip is empty and none appears.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QIcon& icon,
                    const QString& hint = {}) {
  auto* button = Named(new QPushButton(icon, caption, parent), name);
  button->setToolTip(hint);
  return button;
}

// The fixed size wins over whatever a layout would give, so these buttons neither grow nor shrink
// with the window. The icon-only buttons pass an empty caption and rely on the hint to say what
// they do.
QPushButton* SizedButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon,
                         const QString& hint, int width, int height) {
  QPushButton* button = Button(parent, name, caption, icon, hint);
  button->setFixedSize(width, height);
  return button;
}

// Makes a flat table out of a tree widget: rows are top-level items, with no branch marks and
// nothing to expand. The labels also set the number of columns, so their order must match the
// column constants of the class.
QTreeWidget* ReportList(QWidget* parent, const char* name, const QStringList& columns) {
  auto* list = Named(new QTreeWidget(parent), name);
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  // Lets the view measure one row and reuse that height for the rest, so rows must not differ in
  // height.
  list->setUniformRowHeights(true);
  // Cell texts, the hidden ids among them, then change only through code and never by typing into
  // the list.
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  // Otherwise the last visible column would be widened to fill the list, overriding the width its
  // builder sets.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  return list;
}

}  // namespace

// Runs top down: the main panel, the left and right halves, the lock panel, then the tab order.
// The right half builds the contacts group, which in turn builds the search group. The tab order
// comes last because it needs every control to exist and to belong to this window.
void TFormMain::BuildLayout() {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("Tolvane - The secure contact organizer"));
  setWindowIcon(WindowIcon());
  // Child widgets inherit the window's font, so this sets the text size throughout. Pixels rather
  // than points keep the text in proportion to the button sizes, which are in pixels too.
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);
  resize(578, 408);
  setMinimumSize(578, 408);

  PanelMain = Named(new QWidget(this), "PanelMain");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(PanelMain);

  SplitterVertical = Named(new QSplitter(Qt::Horizontal, PanelMain), "SplitterVertical");
  SplitterVertical->setHandleWidth(5);
  // Dragging the handle stops at each panel's minimum width instead of folding the panel away.
  SplitterVertical->setChildrenCollapsible(false);
  // Both panels are created without a parent and the splitter takes ownership here. The order of
  // the two calls makes the left panel index 0 and the right panel index 1, which the stretch
  // factors and sizes below rely on.
  SplitterVertical->addWidget(BuildLeftPanel());
  SplitterVertical->addWidget(BuildRightPanel());
  // When the window grows, the extra width goes to the contacts and the categories keep theirs.
  SplitterVertical->setStretchFactor(0, 0);
  SplitterVertical->setStretchFactor(1, 1);
  // The right panel starts with 578 - 194 - 5 = 379 pixels, just above its minimum of 377.
  SplitterVertical->setSizes({kLeftPanelWidth, 578 - kLeftPanelWidth - 5});
  auto* mainLayout = new QHBoxLayout(PanelMain);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->addWidget(SplitterVertical);

  // Created after the main panel, so it is stacked above it and can cover it.
  BuildLockPanel();
  SetTabOrder();
}

QWidget* TFormMain::BuildLeftPanel() {
  PanelLeft = Named(new QWidget, "PanelLeft");
  // The two limits bound how far the splitter handle can travel.
  PanelLeft->setMinimumWidth(150);
  PanelLeft->setMaximumWidth(300);

  GroupBoxCategories = Named(new QGroupBox(QStringLiteral("Categories"), PanelLeft), "GroupBoxCategories");
  ListViewCategories =
      ReportList(GroupBoxCategories, "ListViewCategories", {QStringLiteral("Name"), QStringLiteral("Id")});
  ListViewCategories->setHeaderHidden(true);
  // Hidden columns keep their texts, so the id of a row can still be read from it.
  ListViewCategories->setColumnHidden(kCategoryIdColumn, true);
  ListViewCategories->setColumnWidth(kCategoryNameColumn, 150);
  ListViewCategories->setIconSize(QSize(16, 16));

  BitBtnAddCategory = Button(GroupBoxCategories, "BitBtnAddCategory", QStringLiteral("Add     "),
                             ThemedIcon("folder-new", QStyle::SP_FileDialogNewFolder),
                             QStringLiteral("Add a new category (group of contacts)"));
  BitBtnModifyCategory = Button(GroupBoxCategories, "BitBtnModifyCategory", QStringLiteral("Modify  "),
                                ThemedIcon("document-properties", QStyle::SP_FileDialogDetailedView),
                                QStringLiteral("Modify a selected category"));
  BitBtnRemoveCategory =
      Button(GroupBoxCategories, "BitBtnRemoveCategory", QStringLiteral("Remove"),
             ThemedIcon("edit-delete", QStyle::SP_TrashIcon), QStringLiteral("Remove a selected category"));
  auto* categories = new QVBoxLayout(GroupBoxCategories);
  categories->setContentsMargins(6, 2, 6, 6);
  categories->setSpacing(2);
  categories->addWidget(ListViewCategories, 1);
  categories->addSpacing(4);
  for (QPushButton* button : {BitBtnAddCategory, BitBtnModifyCategory, BitBtnRemoveCategory}) {
    button->setFixedHeight(30);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    categories->addWidget(button);
  }

  // This icon falls back to a picture from the program's own resources, not to a standard icon of
  // the style, when the desktop theme has none.
  BitBtnLockProgram =
      SizedButton(PanelLeft, "BitBtnLockProgram", QString(), ThemedIcon("system-lock-screen", ":/icons/lock.svg"),
                  QStringLiteral("Lock Tolvane"), 30, 30);

  auto* left = new QVBoxLayout(PanelLeft);
  // The bottom margin of 19, the spacing of 14 and the button height of 30 equal those of the
  // right panel, so the lock button lines up with the Import row and both group boxes end at the
  // same height.
  left->setContentsMargins(7, 0, 10, 19);
  left->setSpacing(14);
  left->addWidget(GroupBoxCategories, 1);
  // Without the alignment the fixed-size button would be centred across the panel.
  left->addWidget(BitBtnLockProgram, 0, Qt::AlignLeft);
  return PanelLeft;
}

QWidget* TFormMain::BuildRightPanel() {
  PanelRight = Named(new QWidget, "PanelRight");
  // Exactly the width of the bottom row: four buttons of 82, three gaps of 10 and margins of 8 and
  // 11 make 328 + 30 + 19 = 377.
  PanelRight->setMinimumWidth(377);

  auto* right = new QVBoxLayout(PanelRight);
  right->setContentsMargins(8, 0, 11, 19);
  right->setSpacing(14);
  // PanelRight must be set before this call, which uses it as the parent of the contacts group.
  right->addWidget(BuildContactsGroup(), 1);

  BitBtnImport = SizedButton(PanelRight, "BitBtnImport", QStringLiteral("Import"),
                             ThemedIcon("document-open", QStyle::SP_DialogOpenButton),
                             QStringLiteral("Import contacts from a CSV file"), 82, 30);
  BitBtnExport = SizedButton(PanelRight, "BitBtnExport", QStringLiteral("Export"),
                             ThemedIcon("document-save-as", QStyle::SP_DialogSaveButton),
                             QStringLiteral("Export contacts to a CSV file"), 82, 30);
  BitBtnSettings = SizedButton(PanelRight, "BitBtnSettings", QStringLiteral("Settings"),
                               ThemedIcon("preferences-system", QStyle::SP_ComputerIcon),
                               QStringLiteral("Settings for Tolvane"), 82, 30);
  BitBtnAbout = SizedButton(PanelRight, "BitBtnAbout", QStringLiteral("About"),
                            ThemedIcon("help-about", QStyle::SP_MessageBoxInformation),
                            QStringLiteral("About box and help"), 82, 30);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(10);
  for (QPushButton* button : {BitBtnImport, BitBtnExport, BitBtnSettings, BitBtnAbout}) bottom->addWidget(button);
  bottom->addStretch(1);
  right->addLayout(bottom);
  return PanelRight;
}

QWidget* TFormMain::BuildContactsGroup() {
  GroupBoxContacts = Named(new QGroupBox(QStringLiteral("Contacts"), PanelRight), "GroupBoxContacts");

  ListViewContacts =
      ReportList(GroupBoxContacts, "ListViewContacts",
                 {QStringLiteral("Name"), QStringLiteral("Surname"), QStringLiteral("Nickname"), QStringLiteral("Id")});
  ListViewContacts->setColumnHidden(kContactIdColumn, true);
  ListViewContacts->setColumnWidth(kContactNameColumn, 110);
  ListViewContacts->setColumnWidth(kContactSurnameColumn, 110);
  ListViewContacts->setColumnWidth(kContactNicknameColumn, 100);
  // Sorting is ours (by byte comparison), run only on a header click.
  ListViewContacts->setSortingEnabled(false);
  // Has to follow setSortingEnabled(false), which also makes the sections unclickable. Sections
  // that are not clickable send no click signal, so a header click would never start a sort.
  ListViewContacts->header()->setSectionsClickable(true);
  ListViewContacts->header()->setSortIndicatorShown(false);

  BitBtnAddContact =
      SizedButton(GroupBoxContacts, "BitBtnAddContact", QStringLiteral("Add"),
                  ThemedIcon("contact-new", QStyle::SP_FileIcon), QStringLiteral("Add a new contact"), 110, 30);
  BitBtnViewModifyContact = SizedButton(GroupBoxContacts, "BitBtnViewModifyContact", QStringLiteral("View/Modify"),
                                        ThemedIcon("document-edit", QStyle::SP_FileDialogContentsView),
                                        QStringLiteral("View and modify a selected contact"), 110, 30);
  BitBtnRemoveContact =
      SizedButton(GroupBoxContacts, "BitBtnRemoveContact", QStringLiteral("Remove"),
                  ThemedIcon("edit-delete", QStyle::SP_TrashIcon), QStringLiteral("Remove checked contacts"), 110, 30);
  BitBtnSendMessage =
      SizedButton(GroupBoxContacts, "BitBtnSendMessage", QStringLiteral("Contact"),
                  ThemedIcon("mail-send", QStyle::SP_ArrowForward), QStringLiteral("Contact your contacts !"), 110, 30);
  BitBtnCheckAll = SizedButton(GroupBoxContacts, "BitBtnCheckAll", QStringLiteral("Check all"),
                               ThemedIcon("edit-select-all", QStyle::SP_DialogApplyButton),
                               QStringLiteral("Check/uncheck all"), 110, 30);
  auto* buttons = new QGridLayout;
  buttons->setHorizontalSpacing(7);
  buttons->setVerticalSpacing(2);
  buttons->addWidget(BitBtnAddContact, 0, 0);
  buttons->addWidget(BitBtnViewModifyContact, 0, 1);
  buttons->addWidget(BitBtnRemoveContact, 0, 2);
  buttons->addWidget(BitBtnSendMessage, 1, 0);
  buttons->addWidget(BitBtnCheckAll, 1, 1);
  // Column 3 is empty and takes all spare width, which keeps the buttons packed to the left.
  buttons->setColumnStretch(3, 1);

  auto* contacts = new QVBoxLayout(GroupBoxContacts);
  contacts->setContentsMargins(6, 2, 6, 6);
  contacts->setSpacing(4);
  // The search group takes GroupBoxContacts as its parent, so it can only be built once that box
  // exists.
  contacts->addWidget(BuildSearchGroup());
  contacts->addWidget(ListViewContacts, 1);
  contacts->addSpacing(2);
  contacts->addLayout(buttons);
  return GroupBoxContacts;
}

QWidget* TFormMain::BuildSearchGroup() {
  GroupBoxContactsSearch = Named(new QGroupBox(QStringLiteral("Search"), GroupBoxContacts), "GroupBoxContactsSearch");

  EditSearch = Named(new QLineEdit(GroupBoxContactsSearch), "EditSearch");
  EditSearch->setMinimumWidth(96);
  LabelSearchBy = Named(new QLabel(QStringLiteral("By : "), GroupBoxContactsSearch), "LabelSearchBy");
  ComboBoxSearchBy = Named(new QComboBox(GroupBoxContactsSearch), "ComboBoxSearchBy");
  // Entries follow the order of kContactColumns, so an index in the box is also an index in that
  // array. A string_view need not end in a null character, hence the explicit length.
  for (std::string_view column : kContactColumns)
    ComboBoxSearchBy->addItem(QString::fromLatin1(column.data(), static_cast<qsizetype>(column.size())));
  ComboBoxSearchBy->setEditable(false);
  ComboBoxSearchBy->setCurrentIndex(0);
  ComboBoxSearchBy->setFixedWidth(100);
  BitBtnSearch = SizedButton(GroupBoxContactsSearch, "BitBtnSearch", QStringLiteral("Search"),
                             ThemedIcon("edit-find", QStyle::SP_FileDialogContentsView), QString(), 72, 24);
  BitBtnResetSearch =
      SizedButton(GroupBoxContactsSearch, "BitBtnResetSearch", QString(),
                  ThemedIcon("edit-clear", QStyle::SP_DialogResetButton), QStringLiteral("Reset search"), 24, 24);
  // Nothing has been searched yet, so there is nothing to reset.
  BitBtnResetSearch->setEnabled(false);

  auto* search = new QHBoxLayout(GroupBoxContactsSearch);
  search->setContentsMargins(6, 0, 6, 3);
  search->setSpacing(5);
  search->addWidget(EditSearch, 1);
  search->addWidget(LabelSearchBy);
  search->addWidget(ComboBoxSearchBy);
  search->addWidget(BitBtnSearch);
  search->addWidget(BitBtnResetSearch);
  return GroupBoxContactsSearch;
}

// The panel is a direct child of the window and in no layout, so nothing here gives it a size. Its
// controls sit at fixed positions counted from the panel's own top left corner.
void TFormMain::BuildLockPanel() {
  PanelLock = Named(new QFrame(this), "PanelLock");
  // A child widget does not paint its background by default; without this the lists would show
  // through the panel.
  PanelLock->setAutoFillBackground(true);
  // Starting from the existing palette changes only these two roles. The labels inherit the white
  // text.
  QPalette blue = PanelLock->palette();
  blue.setColor(QPalette::Window, QColor(0, 0, 255));
  blue.setColor(QPalette::WindowText, Qt::white);
  PanelLock->setPalette(blue);

  LabelPass = Named(new QLabel(QStringLiteral("Password : "), PanelLock), "LabelPass");
  LabelPass->move(80, 72);
  EditPassword = Named(new QLineEdit(PanelLock), "EditPassword");
  EditPassword->setEchoMode(QLineEdit::Password);
  // Character 42 is the asterisk, shown for each typed character in place of the style's own mark.
  EditPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  EditPassword->setGeometry(80, 96, 335, 24);
  BitBtnActivate =
      Button(PanelLock, "BitBtnActivate", QStringLiteral("Activate"), ThemedIcon("go-next", QStyle::SP_ArrowForward));
  BitBtnActivate->setGeometry(80, 128, 100, 30);
  LabelInfo = Named(new QLabel(QStringLiteral("Default password : ") +
                                   QString::fromUtf8(build::DefaultProgramPassword.data(),
                                                     static_cast<qsizetype>(build::DefaultProgramPassword.size())),
                               PanelLock),
                    "LabelInfo");
  LabelInfo->move(80, 168);
  // With no layout to size them, the labels are fitted to their texts by hand; a longer text would
  // otherwise be cut off.
  LabelInfo->adjustSize();
  LabelPass->adjustSize();
  // A child not hidden explicitly would appear together with the window.
  PanelLock->hide();
}

// The order differs from the screen: the category buttons come before their list, and the search
// controls before the contacts. A new control needs a place in this array, or its turn follows
// from when it was created.
void TFormMain::SetTabOrder() {
  QWidget* const order[] = {BitBtnAddCategory,
                            BitBtnModifyCategory,
                            BitBtnRemoveCategory,
                            ListViewCategories,
                            BitBtnLockProgram,
                            BitBtnAddContact,
                            BitBtnViewModifyContact,
                            BitBtnRemoveContact,
                            BitBtnSendMessage,
                            BitBtnCheckAll,
                            EditSearch,
                            ComboBoxSearchBy,
                            BitBtnSearch,
                            BitBtnResetSearch,
                            ListViewContacts,
                            BitBtnImport,
                            BitBtnExport,
                            BitBtnSettings,
                            BitBtnAbout};
  // Links each control to the one before it, so the 19 entries take 18 calls, starting at index 1.
  for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  // The lock panel's controls are linked as a pair of their own, apart from the chain above.
  QWidget::setTabOrder(EditPassword, BitBtnActivate);
}

}  // namespace tolvane
