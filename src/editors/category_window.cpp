/*
 * Asks for the name of a new category, or of one being modified, and saves it. ShowModal stores
 * the action and the current name through PrepareForm and then runs the window. Each edit passes
 * through the name check, and the button hands the stored action, the stored name and the typed
 * text to SaveCategoryName. The window can be shown many times, so done() empties the field on the
 * way out.
 */
#include "editors/category_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/form_main.h"
#include "app/icons.h"
#include "app/main_lists.h"
#include "app/program_state.h"
#include "app/qt_ui.h"
#include "app/unforeseen_error.h"
#include "editors/editing_dialog.h"
#include "editors/editor_actions.h"
#include "editors/input_checks.h"

namespace tolvane {
namespace {

constexpr int kClientWidth = 309;
constexpr int kClientHeight = 87;
// Counted in UTF-16 units, as QLineEdit does; it also cuts text put in by setText.
constexpr int kMaxNameLength = 24;

}  // namespace

TFormNewCategory::TFormNewCategory(TFormMain& formMain, QWidget* parent) : QDialog(parent), formMain_(formMain) {
  editing::SetUpDialog(*this, "FormNewCategory", kClientWidth, kClientHeight);
  setWindowTitle(QStringLiteral("Create a new category"));

  EditNewCategoryName = new QLineEdit;
  EditNewCategoryName->setObjectName(QStringLiteral("EditNewCategoryName"));
  EditNewCategoryName->setMaxLength(kMaxNameLength);
  EditNewCategoryName->setFixedSize(160, 21);
  BitBtnNewCategoryName = editing::MakeButton(QStringLiteral("Add"), "BitBtnNewCategoryName",
                                              ThemedIcon("document-save", QStyle::SP_DialogSaveButton));
  // The field starts empty and textChanged fires only on a change, so the button has to be
  // disabled by hand.
  BitBtnNewCategoryName->setEnabled(false);
  BitBtnCancel = editing::MakeButton(QStringLiteral("Cancel"), "BitBtnCancel",
                                     ThemedIcon("dialog-cancel", QStyle::SP_DialogCancelButton));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 12, 13, 9);
  layout->setVerticalSpacing(15);
  layout->addWidget(
      editing::MakeLabel(QStringLiteral("New category name"), "LabelNewCategoryName", EditNewCategoryName), 0, 0);
  layout->addWidget(EditNewCategoryName, 0, 1, Qt::AlignRight);
  layout->addWidget(BitBtnNewCategoryName, 1, 0, Qt::AlignLeft);
  layout->addWidget(BitBtnCancel, 1, 1, Qt::AlignRight);
  layout->setRowStretch(2, 1);
  setTabOrder(EditNewCategoryName, BitBtnNewCategoryName);
  setTabOrder(BitBtnNewCategoryName, BitBtnCancel);

  connect(EditNewCategoryName, &QLineEdit::textChanged, this, &TFormNewCategory::EditNewCategoryNameChange);
  connect(BitBtnNewCategoryName, &QPushButton::clicked, this,
          [this] { RunHandler([this] { BitBtnNewCategoryNameClick(); }); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &TFormNewCategory::BitBtnCancelClick);
}

void TFormNewCategory::showEvent(QShowEvent* event) {
  editing::CentreOnDesktop(*this);
  // Set at each showing, since the focus may still be on the button that ended the last one.
  EditNewCategoryName->setFocus();
  QDialog::showEvent(event);
}

// Both branches set the title and the caption because the window keeps the texts of its previous
// use; an action other than these two leaves them as they were.
void TFormNewCategory::PrepareForm(const std::string& action, const std::string& categoryName) {
  FormAction = action;
  CurrentCategoryName = categoryName;
  if (action == kFormActionNew) {
    setWindowTitle(QStringLiteral("Create a new category"));
    BitBtnNewCategoryName->setText(QStringLiteral("Add"));
  } else if (action == kFormActionUpdate) {
    setWindowTitle(QStringLiteral("Modify '") + ToQ(categoryName) + QStringLiteral("' category"));
    BitBtnNewCategoryName->setText(QStringLiteral("Update"));
  }
}

void TFormNewCategory::ShowModal(const std::string& action, const std::string& categoryName) {
  PrepareForm(action, categoryName);
  exec();
}

void TFormNewCategory::EditNewCategoryNameChange() {
  const QString text = EditNewCategoryName->text();
  BitBtnNewCategoryName->setEnabled(!text.isEmpty());
  // Putting the cleaned text back runs this handler again, so the button
  // follows the cleaned text.
  const QString cleaned = ToQ(TAuxuliary::CheckCategoryName(FromQ(text)));
  // The nested calls end once CheckCategoryName returns its input unchanged, so it must leave an
  // already cleaned name alone.
  if (cleaned != text) EditNewCategoryName->setText(cleaned);
}

void TFormNewCategory::BitBtnNewCategoryNameClick() {
  // When the save returns false, the window stays open with the typed name still in the field. The
  // text has to be read before accept(), which clears it through done().
  if (!TAuxuliary::SaveCategoryName(FormAction, CurrentCategoryName, FromQ(EditNewCategoryName->text()))) return;
  TAuxuliary::FillCategories(formMain_);
  accept();
}

void TFormNewCategory::BitBtnCancelClick() { reject(); }

void TFormNewCategory::FormClose() {
  EditNewCategoryName->clear();
  BitBtnNewCategoryName->setEnabled(false);
}

// accept(), reject(), Escape and the title bar's close button all end up here, so the field is
// cleared whichever way the window closes.
void TFormNewCategory::done(int result) {
  FormClose();
  QDialog::done(result);
}

}  // namespace tolvane
