/*
 * Collects one category name and hands it to the store, either for a new category or as the new
 * name of an existing one. edit() keeps the mode and the old name through prepare(), then blocks
 * in exec(). While the user types, cleanName() cleans the field and keeps the save button in step
 * with it; a click on that button leads to saveName(), which closes the window once there is
 * nothing left to correct. Saving and cancelling both pass through done(), which empties the
 * field, so the same dialog object can be shown again.
 */
#include "gui/category_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/input_checks.h"
#include "common/user_interface.h"
#include "gui/editing_dialog.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"
#include "store/contact_store.h"

namespace tolvane {
namespace {

constexpr int kClientWidth = 309;
constexpr int kClientHeight = 87;
constexpr int kMaxNameLength = 24;

}  // namespace

// The store is held by reference and must outlive the dialog. Widgets made here without a parent
// get one when the layout takes them.
CategoryDialog::CategoryDialog(ContactStore& store, QWidget* parent) : QDialog(parent), m_store(store) {
  editing::setUpDialog(*this, "categoryDialog", kClientWidth, kClientHeight);
  setWindowTitle(tr("Create a new category"));

  m_newCategoryNameEdit = new QLineEdit;
  m_newCategoryNameEdit->setObjectName(QStringLiteral("newCategoryNameEdit"));
  m_newCategoryNameEdit->setMaxLength(kMaxNameLength);
  m_newCategoryNameEdit->setFixedSize(160, 21);
  m_newCategoryNameButton =
      editing::makeButton(tr("Add"), "newCategoryNameButton", themedIcon("document-save", QStyle::SP_DialogSaveButton));
  m_newCategoryNameButton->setEnabled(false);
  // Enter saves the typed name.
  m_newCategoryNameButton->setDefault(true);
  m_cancelButton =
      editing::makeButton(tr("&Cancel"), "cancelButton", themedIcon("dialog-cancel", QStyle::SP_DialogCancelButton));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 12, 13, 9);
  layout->setVerticalSpacing(15);
  layout->addWidget(editing::makeLabel(tr("New category name"), "newCategoryNameLabel", m_newCategoryNameEdit), 0, 0);
  layout->addWidget(m_newCategoryNameEdit, 0, 1, Qt::AlignRight);
  layout->addWidget(m_newCategoryNameButton, 1, 0, Qt::AlignLeft);
  layout->addWidget(m_cancelButton, 1, 1, Qt::AlignRight);
  layout->setRowStretch(2, 1);
  setTabOrder(m_newCategoryNameEdit, m_newCategoryNameButton);
  setTabOrder(m_newCategoryNameButton, m_cancelButton);

  connect(m_newCategoryNameEdit, &QLineEdit::textChanged, this, &CategoryDialog::cleanName);
  connect(m_newCategoryNameButton, &QPushButton::clicked, this, [this] { runGuarded([this] { saveName(); }); });
  connect(m_cancelButton, &QPushButton::clicked, this, &CategoryDialog::cancel);
}

void CategoryDialog::showEvent(QShowEvent* event) {
  centreOnDesktop(*this);
  m_newCategoryNameEdit->setFocus();
  QDialog::showEvent(event);
}

// The text field is left alone: it is empty because done() cleared it at the last closing. When
// renaming, the old name appears in the title and is not filled in for editing.
void CategoryDialog::prepare(EditMode mode, const std::string& categoryName) {
  m_mode = mode;
  m_categoryName = categoryName;
  if (mode == EditMode::Create) {
    setWindowTitle(tr("Create a new category"));
    m_newCategoryNameButton->setText(tr("&Add"));
  } else {
    setWindowTitle(tr("Modify '%1' category").arg(toQ(categoryName)));
    m_newCategoryNameButton->setText(tr("&Update"));
  }
}

void CategoryDialog::edit(EditMode mode, const std::string& categoryName) {
  prepare(mode, categoryName);
  exec();
}

void CategoryDialog::cleanName() {
  const QString text = m_newCategoryNameEdit->text();
  m_newCategoryNameButton->setEnabled(!text.isEmpty());
  // Putting the cleaned text back runs this handler again, so the button
  // follows the cleaned text.
  const QString cleaned = toQ(cleanCategoryName(fromQ(text)));
  // Equal texts end the nested run that setText() below starts. If cleaning leaves nothing, that
  // nested run has already disabled the button.
  if (cleaned == text) return;
  showMessage(kCategorySeparatorMessage);
  m_newCategoryNameEdit->setText(cleaned);
}

void CategoryDialog::saveName() {
  const CategoryOutcome outcome =
      m_store.saveCategoryName(m_mode, m_categoryName, fromQ(m_newCategoryNameEdit->text()));
  const CategoryAction action = m_mode == EditMode::Create ? CategoryAction::Add : CategoryAction::Rename;
  if (const std::string message = categoryOutcomeMessage(outcome, action, m_categoryName); !message.empty())
    showMessage(message);
  // A category gone meanwhile leaves nothing more to do here.
  if (outcome != CategoryOutcome::Done && outcome != CategoryOutcome::NotFound) return;
  // saved() goes out while the field still holds the name; accept() then clears it through done().
  // NotFound takes this path too, while other outcomes have returned above and leave the window
  // open with the typed name.
  emit saved();
  accept();
}

void CategoryDialog::cancel() { reject(); }

// Returning without calling the base class keeps the window open and the text in place. accept()
// does not come through here, so a successful save asks nothing.
void CategoryDialog::reject() {
  if (!m_newCategoryNameEdit->text().isEmpty() &&
      !ui().askYesNo(fromQ(windowTitle()), fromQ(tr("Discard your changes?"))))
    return;
  QDialog::reject();
}

void CategoryDialog::finishClosing() {
  m_newCategoryNameEdit->clear();
  m_newCategoryNameButton->setEnabled(false);
}

void CategoryDialog::done(int result) {
  // The field is emptied only now, after reject() has looked at it; clearing it sooner would skip
  // the question about unsaved text.
  finishClosing();
  QDialog::done(result);
}

}  // namespace tolvane
