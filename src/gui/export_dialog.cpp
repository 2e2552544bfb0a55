/*
 * Lets the user pick which contacts to export and in which format, then asks for a file and writes
 * it. The caller hands over category names and checked ids with setSources before showing the
 * window; showing it rebuilds the category list from those names. selection() reads the controls
 * into an ExportSelection at the moment of export, so no separate copy of the choices has to be
 * kept in step. The window stays open after an export, whether it worked or not.
 */
#include "gui/export_dialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTreeWidget>

#include "common/user_interface.h"
#include "exchange/contact_export.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"
#include "sync/card_text.h"

namespace tolvane {
namespace {

// The least size of the window, not a fixed one: buildLayout takes the larger value in each
// direction. A size hint of 440 x 230, for example, gives 440 x 249.
constexpr int kClientWidth = 425;
constexpr int kClientHeight = 249;

QPushButton* button(const char* name, const QString& caption, const QIcon& icon) {
  auto* button = named(new QPushButton(icon, caption), name);
  button->setFixedSize(100, 30);
  // An auto-default button becomes the default when it gets the focus. With that off, Enter still
  // exports while Cancel has the focus.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

ExportDialog::ExportDialog(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
  // Has to come first: the control pointers are null until it runs, and the connections below use
  // them.
  buildLayout();

  // One connection is enough. The radio buttons exclude each other, so this one also emits toggled
  // when another choice takes its place, and the list is then disabled again.
  connect(m_exportAllFromSelectedCategoriesRadio, &QRadioButton::toggled, this, &ExportDialog::updateCategoryList);
  // An export that fails (a file that cannot be written) must not escape
  // into the event loop.
  connect(m_exportButton, &QPushButton::clicked, this, [this] { runGuarded([this] { exportContacts(); }); });
  connect(m_closeButton, &QPushButton::clicked, this, &ExportDialog::closeWindow);

  placeInMiddleOfDesktop();
}

// The ids count from the next call of selection(), but new category names reach the list only when
// prepareToShow runs. Call this before the window is shown.
void ExportDialog::setSources(std::vector<std::string> categoryNames, std::vector<std::int32_t> checkedContactIds) {
  m_sourceCategoryNames = std::move(categoryNames);
  m_checkedContactIds = std::move(checkedContactIds);
}

void ExportDialog::buildLayout() {
  setObjectName(QStringLiteral("exportDialog"));
  setWindowTitle(tr("Export"));
  // This replaces the whole set of flags. CustomizeWindowHint drops the default title bar buttons,
  // so only those named here are asked for; there is no maximise button, in line with the fixed
  // size.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);

  // Made in tab order: the three choices with the category list after the
  // choice it belongs to, then the buttons.
  m_exportOptionsGroup = named(new QGroupBox(tr("Select export")), "exportOptionsGroup");
  m_exportAllRadio = named(new QRadioButton(tr("Export ALL contacts from ALL categories (Backup)")), "exportAllRadio");
  m_exportAllRadio->setChecked(true);
  m_exportAllFromSelectedCategoriesRadio =
      named(new QRadioButton(tr("Export ALL contacts from the categories :")), "exportAllFromSelectedCategoriesRadio");
  m_categoryList = named(new QListWidget, "categoryList");
  m_categoryList->setAccessibleName(tr("Categories"));
  m_categoryList->setFixedSize(196, 72);
  // Matches the starting choice, "ALL contacts". It is set by hand because the toggled signal is
  // not connected yet while the layout is built.
  m_categoryList->setEnabled(false);
  m_exportCheckedContactsRadio =
      named(new QRadioButton(tr("Export CHECKED contacts from the 'Contacts list' located main window")),
            "exportCheckedContactsRadio");

  auto* choices = new QVBoxLayout(m_exportOptionsGroup);
  choices->addWidget(m_exportAllRadio);
  choices->addSpacing(8);
  choices->addWidget(m_exportAllFromSelectedCategoriesRadio);
  auto* indented = new QHBoxLayout;
  indented->addSpacing(16);
  indented->addWidget(m_categoryList);
  indented->addStretch(1);
  choices->addLayout(indented);
  choices->addWidget(m_exportCheckedContactsRadio);
  choices->addStretch(1);

  m_exportButton = button("exportButton", tr("Export"), themedIcon("document-save-as", QStyle::SP_DialogSaveButton));
  m_closeButton = button("closeButton", tr("Cancel"), themedIcon("dialog-cancel", QStyle::SP_DialogCancelButton));
  // Enter exports, as a dialog's default button does.
  m_exportButton->setDefault(true);
  // vCard 4.0 for address books and phones of today, 3.0 for older phones.
  m_formatCombo = named(new QComboBox, "formatCombo");
  // Each entry carries its ExportFormat as item data, and exportContacts reads that instead of the
  // row or the caption. Entries can be reordered or translated without changing what is written.
  m_formatCombo->addItem(QStringLiteral("CSV"), static_cast<int>(ExportFormat::Csv));
  m_formatCombo->addItem(tr("vCard 4.0"), static_cast<int>(ExportFormat::Vcard4));
  m_formatCombo->addItem(tr("vCard 3.0 (older phones)"), static_cast<int>(ExportFormat::Vcard3));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_exportButton);
  buttons->addStretch(1);
  buttons->addWidget(m_formatCombo);
  buttons->addStretch(1);
  buttons->addWidget(m_closeButton);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(m_exportOptionsGroup, 1);
  layout->addSpacing(7);
  layout->addLayout(buttons);
  // 425 x 249, or more where the desktop's font needs it.
  setFixedSize(sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));
}

void ExportDialog::placeInMiddleOfDesktop() { centreOnDesktop(*this); }

void ExportDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example when a minimised window is
  // restored. Rebuilding the list then would lose the ticks the user has just made.
  if (!event->spontaneous()) prepareToShow();
}

void ExportDialog::prepareToShow() {
  m_categoryList->clear();
  for (const std::string& name : m_sourceCategoryNames) {
    auto* entry = new QListWidgetItem(toQ(name), m_categoryList);
    // ItemIsSelectable is left out, so a row can be ticked but not highlighted; the tick is the
    // one mark that counts.
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // Needed even though unchecked sounds like the default: an item shows no check box until a
    // check state has been set.
    entry->setCheckState(Qt::Unchecked);
  }
}

void ExportDialog::updateCategoryList() {
  // Ticks made earlier stay while the list is disabled.
  m_categoryList->setEnabled(m_exportAllFromSelectedCategoriesRadio->isChecked());
}

// The last branch needs no test, as one of the three radio buttons is checked. With no category
// ticked the choice is still ContactsOfCategories, with an empty name list; it does not fall back
// to all contacts.
ExportSelection ExportDialog::selection() const {
  ExportSelection selection;
  if (m_exportAllRadio->isChecked()) {
    selection.choice = ExportChoice::AllContacts;
  } else if (m_exportAllFromSelectedCategoriesRadio->isChecked()) {
    selection.choice = ExportChoice::ContactsOfCategories;
    for (int i = 0; i < m_categoryList->count(); ++i) {
      const QListWidgetItem* entry = m_categoryList->item(i);
      if (entry->checkState() == Qt::Checked) selection.categoryNames.push_back(fromQ(entry->text()));
    }
  } else {
    selection.choice = ExportChoice::CheckedContacts;
    selection.contactIds = m_checkedContactIds;
  }
  return selection;
}

void ExportDialog::exportContacts() {
  const auto format = static_cast<ExportFormat>(m_formatCombo->currentData().toInt());
  const bool csv = format == ExportFormat::Csv;
  const std::optional<QString> file =
      file_dialogs::saveFile(this, tr("Export contacts"), csv ? tr("csv (*.csv)") : tr("vCard (*.vcf)"),
                             csv ? QStringLiteral("csv") : QStringLiteral("vcf"));
  // Without a file name nothing is written, and the window stays open with its choices kept.
  if (!file) {
    showMessage(fromQ(csv ? tr("Please select a CSV output file.") : tr("Please select a vCard output file.")));
    return;
  }
  // The tolvane:: prefix is needed: inside the class, the plain name finds this member function,
  // which takes no arguments. A failure thrown here skips the success message below and reaches
  // runGuarded in the button's handler.
  tolvane::exportContacts(m_session.store(), fromQ(*file), selection(),
                          {m_session.settingsPath(), m_session.databasePath()}, format,
                          syncedCardUids(m_session.store().database()));
  showMessage(fromQ(tr("Contacts exported at the file : %1").arg(*file)));
}

void ExportDialog::closeWindow() { close(); }

}  // namespace tolvane
