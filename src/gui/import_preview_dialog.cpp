/*
 * Plans the import of one file, shows the plan in a modal window and, on Import, applies that same
 * plan to the store. prepare() makes the first plan and fills the window; when the user changes
 * the columns or how the first line is read, replan() makes a new plan for the same file. m_plan
 * is shared by every step, and the table model holds only a pointer to it. So the pointer is
 * cleared before m_plan is assigned, and showPlan() sets it again.
 */
#include "gui/import_preview_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStringListModel>
#include <QTableView>

#include "common/user_interface.h"
#include "exchange/field_limits.h"
#include "gui/import_preview_model.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"
#include "store/contact_store.h"

namespace tolvane {
namespace {

// The switch has no default case, so a compiler that warns about unhandled enumerators can point
// at a format added later. A value outside the enumeration gives an empty string.
QString formatName(ImportFormat format) {
  switch (format) {
    case ImportFormat::OwnCsv:
      return QCoreApplication::translate("tolvane::ImportPreviewDialog", "Tolvane CSV");
    case ImportFormat::OtherCsv:
      return QCoreApplication::translate("tolvane::ImportPreviewDialog", "CSV of another program");
    case ImportFormat::UnknownCsv:
      return QCoreApplication::translate("tolvane::ImportPreviewDialog", "CSV with unknown columns");
    case ImportFormat::Vcard:
      return QCoreApplication::translate("tolvane::ImportPreviewDialog", "vCard");
  }
  return {};
}

// The singular is taken for exactly 1, so zero reads "0 contacts to import". The texts arrive here
// as variables, which the translation tools cannot collect, so callers mark the literals with
// QT_TRANSLATE_NOOP in the same context as the one used here.
QString count(std::size_t n, const char* one, const char* many) {
  return QString::number(n) + QLatin1Char(' ') +
         QCoreApplication::translate("tolvane::ImportPreviewDialog", n == 1 ? one : many);
}

}  // namespace

// The widgets must exist before they are connected, so buildLayout() runs first.
ImportPreviewDialog::ImportPreviewDialog(ContactStore& store, QWidget* parent) : QDialog(parent), m_store(store) {
  buildLayout();
  connect(m_importButton, &QPushButton::clicked, this, [this] { runGuarded([this] { importPlanned(); }); });
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_useColumnsButton, &QPushButton::clicked, this, [this] { runGuarded([this] { useChosenColumns(); }); });
  // Connected to clicked and not to toggled: fillColumnChoices() sets this box from the plan with
  // setChecked(), which emits toggled and would plan the file again each time.
  connect(m_firstLineContactCheck, &QCheckBox::clicked, this,
          [this] { runGuarded([this] { readFirstLineAsChecked(); }); });
}

ImportPreviewDialog::~ImportPreviewDialog() = default;

void ImportPreviewDialog::showEvent(QShowEvent* event) {
  centreOnDesktop(*this);
  QDialog::showEvent(event);
}

void ImportPreviewDialog::buildLayout() {
  setObjectName(QStringLiteral("importPreviewDialog"));
  setWindowTitle(tr("Import preview"));
  resize(900, 560);

  m_summaryLabel = named(new QLabel, "summaryLabel");
  m_summaryLabel->setWordWrap(true);
  m_summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  m_model = new ImportPreviewModel(this);
  m_rowTable = named(new QTableView, "rowTable");
  m_rowTable->setAccessibleName(tr("Contacts to import"));
  m_rowTable->setModel(m_model);
  m_rowTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_rowTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_rowTable->setWordWrap(false);
  // Fixed heights and widths: nothing is measured over all rows.
  m_rowTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_rowTable->verticalHeader()->setDefaultSectionSize(m_rowTable->fontMetrics().height() + 6);
  m_rowTable->verticalHeader()->hide();
  m_rowTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  m_rowTable->horizontalHeader()->setDefaultSectionSize(120);
  m_rowTable->setColumnWidth(ImportPreviewModel::kLineColumn, 50);
  m_rowTable->setColumnWidth(ImportPreviewModel::kDuplicateColumn, 200);

  m_skippedModel = new QStringListModel(this);
  m_skippedList = named(new QListView, "skippedList");
  m_skippedList->setAccessibleName(tr("Skipped lines"));
  m_skippedList->setModel(m_skippedModel);
  // With uniform sizes the view measures one item instead of all, so a long list of skipped lines
  // is laid out quickly.
  m_skippedList->setUniformItemSizes(true);
  m_skippedList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* skippedGroup = new QGroupBox(tr("Skipped"));
  auto* skippedLayout = new QVBoxLayout(skippedGroup);
  skippedLayout->addWidget(m_skippedList);

  auto* splitter = named(new QSplitter(Qt::Vertical), "previewSplitter");
  splitter->addWidget(m_rowTable);
  splitter->addWidget(skippedGroup);
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);

  m_columnsPanel = named(new QGroupBox(tr("Which field each column fills")), "columnsPanel");
  auto* columnsLayout = new QVBoxLayout(m_columnsPanel);
  auto* scroll = new QScrollArea;
  // Lets the scroll area size the inner widget, which is still empty here and gets its contents
  // later, in fillColumnChoices().
  scroll->setWidgetResizable(true);
  scroll->setFixedHeight(70);
  // fillColumnChoices() finds this widget again as the one inside the panel's only QScrollArea and
  // casts its layout to QGridLayout without a check. A second scroll area in the panel or another
  // kind of layout would break that.
  scroll->setWidget(new QWidget);
  new QGridLayout(scroll->widget());
  columnsLayout->addWidget(scroll);
  m_useColumnsButton = named(new QPushButton(tr("Use these columns")), "useColumnsButton");
  // Push buttons in a QDialog are auto-default unless told otherwise, and one that has the focus
  // would take Enter. It is switched off here and for Cancel, so that Import stays the default
  // button.
  m_useColumnsButton->setAutoDefault(false);
  m_firstLineContactCheck = named(new QCheckBox(tr("The first line is a contact")), "firstLineContactCheck");
  m_firstLineContactCheck->setToolTip(tr("Clear it when the first line names the columns"));
  auto* columnButtons = new QHBoxLayout;
  columnButtons->addWidget(m_useColumnsButton);
  columnButtons->addWidget(m_firstLineContactCheck);
  columnButtons->addStretch(1);
  columnsLayout->addLayout(columnButtons);

  auto* duplicatesGroup = new QGroupBox(tr("Possible duplicates"));
  m_skipDuplicatesRadio = named(new QRadioButton(tr("Skip them")), "skipDuplicatesRadio");
  m_addDuplicatesRadio = named(new QRadioButton(tr("Add them anyway")), "addDuplicatesRadio");
  m_updateDuplicatesRadio =
      named(new QRadioButton(tr("Update the stored contact (fields the file has replace, empty ones keep it)")),
            "updateDuplicatesRadio");
  // Skipping is the choice unless the user picks another. The three buttons exclude each other
  // because the layout below gives them the same parent, the group box.
  m_skipDuplicatesRadio->setChecked(true);
  auto* duplicatesLayout = new QHBoxLayout(duplicatesGroup);
  duplicatesLayout->addWidget(m_skipDuplicatesRadio);
  duplicatesLayout->addWidget(m_addDuplicatesRadio);
  duplicatesLayout->addWidget(m_updateDuplicatesRadio);
  duplicatesLayout->addStretch(1);

  m_keepRestCheck = named(new QCheckBox(tr("Keep the rest in Comments")), "keepRestCheck");
  m_keepRestCheck->setToolTip(
      tr("Values that have no field, or that are longer than their field, are added to Comments"));

  m_importButton = named(new QPushButton(tr("Import")), "importButton");
  m_importButton->setDefault(true);
  m_cancelButton = named(new QPushButton(tr("Cancel")), "cancelButton");
  m_cancelButton->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_keepRestCheck);
  buttons->addStretch(1);
  buttons->addWidget(m_importButton);
  buttons->addWidget(m_cancelButton);

  // The widgets made without a parent get one when their layouts are installed, and are then
  // deleted with the dialog.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_summaryLabel);
  layout->addWidget(m_columnsPanel);
  layout->addWidget(splitter, 1);
  layout->addWidget(duplicatesGroup);
  layout->addLayout(buttons);
}

// When prepare() returns false, exec() is not called, so no window appears and the result is
// false.
bool ImportPreviewDialog::run(const std::string& fileName) { return prepare(fileName) && exec() == QDialog::Accepted; }

bool ImportPreviewDialog::prepare(const std::string& fileName) {
  try {
    // The table must let go of m_plan before it is replaced, or it could read rows that no longer
    // exist. If planning fails, the table stays empty while m_plan keeps its earlier value.
    m_model->setPlan(nullptr);
    // Column choices belong to one file; those made for an earlier one must not steer the plan of
    // the next.
    m_chosenFields.reset();
    m_plan = planImport(m_store, fileName);
  } catch (const ImportError& error) {
    showMessage(error.what());
    return false;
  }
  fillColumnChoices();
  showPlan();
  return true;
}

// Rebuilds the grid from m_plan, with captions in row 0 and combo boxes in row 1, one grid column
// for each CSV column. For formats that need no choice the panel is hidden and m_columnCombos
// stays empty.
void ImportPreviewDialog::fillColumnChoices() {
  auto* grid = static_cast<QGridLayout*>(m_columnsPanel->findChild<QScrollArea*>()->widget()->layout());
  for (QComboBox* combo : m_columnCombos) {
    grid->removeWidget(combo);
    delete combo;
  }
  m_columnCombos.clear();
  // With the combo boxes gone, the grid holds only the captions. takeAt() passes ownership of the
  // item to the caller and leaves its widget alone, so both are deleted here.
  while (QLayoutItem* item = grid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const bool otherCsv = m_plan.format == ImportFormat::OtherCsv || m_plan.format == ImportFormat::UnknownCsv;
  m_columnsPanel->setVisible(otherCsv);
  if (!otherCsv) return;
  m_firstLineContactCheck->setChecked(m_plan.firstLineIsContact);
  for (std::size_t i = 0; i < m_plan.columns.header.size(); ++i) {
    // Header and roles are read with the same index, so a plan must hold a role for each header
    // entry.
    const CsvColumnRole& role = m_plan.columns.roles[i];
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("columnCombo%1").arg(i));
    // The dash carries -1, which useChosenColumns() reads as no field. The fields follow in
    // enumeration order, so a field sits one place after its value: value 3 is at index 4.
    // Selecting a role below relies on that shift.
    combo->addItem(QStringLiteral("\u2014"), -1);
    for (std::size_t f = 0; f < kContactTextCount; ++f) {
      combo->addItem(QString::fromLatin1(fieldLabel(static_cast<ContactField>(f))), static_cast<int>(f));
    }
    if (role.kind == CsvColumnRole::Kind::Field) combo->setCurrentIndex(static_cast<int>(role.field) + 1);
    // When the first line is a contact, its texts are data and not column names, so the columns
    // are numbered instead, starting with "Column 1" for i = 0.
    const QString caption = m_plan.firstLineIsContact ? tr("Column %1").arg(i + 1) : toQ(m_plan.columns.header[i]);
    grid->addWidget(new QLabel(caption), 0, static_cast<int>(i));
    grid->addWidget(combo, 1, static_cast<int>(i));
    m_columnCombos.push_back(combo);
  }
}

// Reads the combo boxes from left to right, so that entry i of the result belongs to column i; a
// column left on the dash becomes an empty optional. The combo boxes are not rebuilt afterwards
// and stay as the user set them.
void ImportPreviewDialog::useChosenColumns() {
  std::vector<std::optional<ContactField>> chosen;
  for (QComboBox* combo : m_columnCombos) {
    const int field = combo->currentData().toInt();
    chosen.push_back(field < 0 ? std::nullopt : std::optional<ContactField>(static_cast<ContactField>(field)));
  }
  m_chosenFields = std::move(chosen);
  replan({m_chosenFields, m_firstLineContactCheck->isChecked()});
}

// Passes on the columns confirmed with "Use these columns", or no choice if that button was not
// used. The choices are filled after planning, because captions and roles come from the new plan;
// a combo box changed but not confirmed goes back to the plan's role.
void ImportPreviewDialog::readFirstLineAsChecked() {
  replan({m_chosenFields, m_firstLineContactCheck->isChecked()});
  fillColumnChoices();
}

// Plans the same file with another reading. On an ImportError the user is told and the dialog is
// rejected, so run() returns false; m_plan then still holds the earlier plan, with the table
// detached from it.
void ImportPreviewDialog::replan(const CsvReading& reading) {
  m_model->setPlan(nullptr);
  try {
    m_plan = planImport(m_store, m_plan.fileName, reading);
  } catch (const ImportError& error) {
    showMessage(error.what());
    reject();
    return;
  }
  showPlan();
}

void ImportPreviewDialog::showPlan() {
  m_model->setPlan(&m_plan);
  QStringList skipped;
  skipped.reserve(static_cast<qsizetype>(m_plan.skipped.size()));
  for (const SkippedRow& row : m_plan.skipped) {
    // The reason is put in last, so that a "%1" inside it is not taken for a place marker.
    skipped << tr("Line %1: %2").arg(row.line).arg(toQ(row.reason));
  }
  m_skippedModel->setStringList(skipped);

  // All five values go into one arg() call, which replaces the markers in a single pass: a file
  // called "a%2.csv" keeps its name. Three rows with one duplicate and nothing skipped read "3
  // contacts to import, 1 possible duplicate, 0 entries skipped".
  QString summary =
      tr("%1 (%2): %3, %4, %5.")
          .arg(toQ(m_plan.fileName), formatName(m_plan.format),
               count(m_plan.rows.size(), QT_TRANSLATE_NOOP("tolvane::ImportPreviewDialog", "contact to import"),
                     QT_TRANSLATE_NOOP("tolvane::ImportPreviewDialog", "contacts to import")),
               count(m_plan.duplicateCount(), QT_TRANSLATE_NOOP("tolvane::ImportPreviewDialog", "possible duplicate"),
                     QT_TRANSLATE_NOOP("tolvane::ImportPreviewDialog", "possible duplicates")),
               count(m_plan.skipped.size(), QT_TRANSLATE_NOOP("tolvane::ImportPreviewDialog", "entry skipped"),
                     QT_TRANSLATE_NOOP("tolvane::ImportPreviewDialog", "entries skipped")));
  if (!m_plan.newCategories.empty()) {
    QStringList names;
    for (const std::string& name : m_plan.newCategories) names << toQ(name);
    summary += tr(" New categories: %1.").arg(names.join(QStringLiteral(", ")));
  }
  // A CSV with unknown columns may have no rows just because no field has been chosen yet, so it
  // gets the hint below instead of this text.
  if (m_plan.rows.empty() && m_plan.format != ImportFormat::UnknownCsv)
    summary += QLatin1Char(' ') + tr("Nothing in this file can be imported.");
  if (m_plan.format == ImportFormat::UnknownCsv) {
    summary +=
        tr(" The columns of this file are not known: choose the field each column fills, then click \"Use these "
           "columns\".");
  }
  m_summaryLabel->setText(summary);
  m_importButton->setEnabled(!m_plan.rows.empty());
}

void ImportPreviewDialog::importPlanned() {
  ImportOptions options;
  // Nothing is set for "Skip them": that choice relies on the value ImportOptions starts with.
  if (m_addDuplicatesRadio->isChecked()) options.duplicates = DuplicateChoice::Add;
  if (m_updateDuplicatesRadio->isChecked()) options.duplicates = DuplicateChoice::Update;
  options.keepRestInComments = m_keepRestCheck->isChecked();
  // If this throws, accept() is not reached and the preview stays open. After success the window
  // is closed first, so the summary is not told on top of it.
  const ImportSummary summary = applyImport(m_store, m_plan, options);
  accept();
  showMessage(importSummaryText(summary));
}

}  // namespace tolvane
