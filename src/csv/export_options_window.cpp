/*
 * Lets the user pick which contacts go into a CSV file and starts that export. The constructor
 * builds the controls once, while each showing refills the category list from the main window, so
 * the ticks start out cleared and the radio choice stays. Pressing Export asks for a file;
 * Selection then turns the checked radio button, with the ticked categories or the main window's
 * checked rows, into an ExportSelection that goes to the export along with the file name. The
 * window stays open afterwards until it is closed.
 */
#include "csv/export_options_window.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeWidget>

#include "app/form_main.h"
#include "app/icons.h"
#include "app/qt_ui.h"
#include "app/unforeseen_error.h"
#include "common/user_interface.h"

namespace tolvane {
namespace {

// The smallest client size in pixels. Width and height grow separately, so a layout that asks for
// 410 x 260 gets 425 x 260.
constexpr int kClientWidth = 425;
constexpr int kClientHeight = 249;

// Hands back the same pointer with its own type, so a widget can be made, named and assigned in
// one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPushButton* Button(const char* name, const QString& caption, const QIcon& icon) {
  auto* button = Named(new QPushButton(icon, caption), name);
  button->setFixedSize(100, 30);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
  // one of them.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TFormExportOptions::TFormExportOptions(TFormMain& formMain, QWidget* parent) : QDialog(parent), formMain_(formMain) {
  BuildLayout();

  // Connected after BuildLayout, which makes the controls. The initial setChecked there therefore
  // does not reach this handler, and BuildLayout disables the category list itself.
  connect(RadioButtonExportAllFromSelectedCategories, &QRadioButton::toggled, this,
          &TFormExportOptions::RadioButtonExportAllFromSelectedCategoriesChange);
  // An export that fails (a file that cannot be written) must not escape
  // into the event loop.
  connect(BitBtnExport, &QPushButton::clicked, this, [this] { RunHandler([this] { BitBtnExportClick(); }); });
  connect(BitBtnClose, &QPushButton::clicked, this, &TFormExportOptions::BitBtnCloseClick);

  // Comes after BuildLayout because centring needs the final window size.
  PlaceInMiddleOfDesktop();
}

void TFormExportOptions::ShowModal() { exec(); }

void TFormExportOptions::BuildLayout() {
  setObjectName(QStringLiteral("FormExportOptions"));
  setWindowTitle(QStringLiteral("Export"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);

  // Made in tab order: the three choices with the category list after the
  // choice it belongs to, then the buttons.
  GroupBoxExportOptions = Named(new QGroupBox(QStringLiteral("Select export")), "GroupBoxExportOptions");
  RadioButtonExportAll = Named(new QRadioButton(QStringLiteral("Export ALL contacts from ALL categories (Backup)")),
                               "RadioButtonExportAll");
  RadioButtonExportAll->setChecked(true);
  RadioButtonExportAllFromSelectedCategories =
      Named(new QRadioButton(QStringLiteral("Export ALL contacts from the categories :")),
            "RadioButtonExportAllFromSelectedCategories");
  CheckListBoxCategories = Named(new QListWidget, "CheckListBoxCategories");
  CheckListBoxCategories->setFixedSize(196, 72);
  CheckListBoxCategories->setEnabled(false);
  RadioButtonExportCheckedContacts =
      Named(new QRadioButton(QStringLiteral("Export CHECKED contacts from the 'Contacts list' located main window")),
            "RadioButtonExportCheckedContacts");

  // Putting the controls in this layout makes the group box their parent. It then owns them, and
  // as its children the three radio buttons exclude one another, so checking one unchecks the
  // others.
  auto* choices = new QVBoxLayout(GroupBoxExportOptions);
  choices->addWidget(RadioButtonExportAll);
  choices->addSpacing(8);
  choices->addWidget(RadioButtonExportAllFromSelectedCategories);
  auto* indented = new QHBoxLayout;
  indented->addSpacing(16);
  indented->addWidget(CheckListBoxCategories);
  indented->addStretch(1);
  choices->addLayout(indented);
  choices->addWidget(RadioButtonExportCheckedContacts);
  choices->addStretch(1);

  BitBtnExport =
      Button("BitBtnExport", QStringLiteral("Export"), ThemedIcon("document-save-as", QStyle::SP_DialogSaveButton));
  BitBtnClose =
      Button("BitBtnClose", QStringLiteral("Cancel"), ThemedIcon("dialog-cancel", QStyle::SP_DialogCancelButton));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtnExport);
  buttons->addStretch(1);
  buttons->addWidget(BitBtnClose);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(GroupBoxExportOptions, 1);
  layout->addSpacing(7);
  layout->addLayout(buttons);
  // 425 x 249, or more where the desktop's font needs it.
  setFixedSize(sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));
}

void TFormExportOptions::PlaceInMiddleOfDesktop() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void TFormExportOptions::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Refilling the list then would lose the ticks the user has just made.
  if (!event->spontaneous()) FormShow();
}

void TFormExportOptions::FormShow() {
  // The list is rebuilt from nothing, so categories added, renamed or removed since the last
  // showing come out right. Each new item is appended to the list by its constructor and belongs
  // to it.
  CheckListBoxCategories->clear();
  const QTreeWidget* categories = formMain_.ListViewCategories;
  for (int i = 0; i < categories->topLevelItemCount(); ++i) {
    auto* entry =
        new QListWidgetItem(categories->topLevelItem(i)->text(TFormMain::kCategoryNameColumn), CheckListBoxCategories);
    // Without the selectable flag a row can be ticked but not highlighted, so the tick is the one
    // mark a row can carry.
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
  }
}

void TFormExportOptions::RadioButtonExportAllFromSelectedCategoriesChange() {
  // Ticks made earlier stay while the list is disabled.
  CheckListBoxCategories->setEnabled(RadioButtonExportAllFromSelectedCategories->isChecked());
}

// Reads the controls and the main window's lists at the moment of the call. Ticks count only under
// their own choice: those left in the disabled category list are ignored. When nothing is ticked,
// the choice is still returned, with an empty list of names or ids.
ExportSelection TFormExportOptions::Selection() const {
  ExportSelection selection;
  if (RadioButtonExportAll->isChecked()) {
    selection.choice = ExportChoice::AllContacts;
  } else if (RadioButtonExportAllFromSelectedCategories->isChecked()) {
    selection.choice = ExportChoice::ContactsOfCategories;
    for (int i = 0; i < CheckListBoxCategories->count(); ++i) {
      const QListWidgetItem* entry = CheckListBoxCategories->item(i);
      if (entry->checkState() == Qt::Checked) selection.categoryNames.push_back(FromQ(entry->text()));
    }
  } else {
    selection.choice = ExportChoice::CheckedContacts;
    const QTreeWidget* contacts = formMain_.ListViewContacts;
    for (int i = 0; i < contacts->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = contacts->topLevelItem(i);
      if (row->checkState(TFormMain::kContactNameColumn) == Qt::Checked)
        selection.contactIds.push_back(row->text(TFormMain::kContactIdColumn).toInt());
    }
  }
  return selection;
}

void TFormExportOptions::BitBtnExportClick() {
  const std::optional<QString> file = FileDialogs::SaveFile(this, QStringLiteral("Export contacts"),
                                                            QStringLiteral("csv (*.csv)"), QStringLiteral("csv"));
  // No value means no file was chosen; nothing is exported and the window stays open for another
  // try.
  if (!file) {
    showMessage("Please select a CSV output file.");
    return;
  }
  // An exception here skips the success message and goes to the RunHandler wrapper set up in the
  // constructor, so a direct caller of this method has to handle it.
  TAuxuliary::ExportContactsToCsv(FromQ(*file), Selection());
  showMessage("Contacts exported at the file : ");
}

void TFormExportOptions::BitBtnCloseClick() { close(); }

}  // namespace tolvane
