#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace tolvane {

class TFormMain;

// Asks for one category name, to create a category or to rename the one
// selected in the main window, whose categories list it rebuilds on success.
class TFormNewCategory final : public QDialog {
  Q_OBJECT

public:
  explicit TFormNewCategory(TFormMain& formMain, QWidget* parent = nullptr);

  // Prepares the window right before it is shown: "New" with an empty name,
  // or "Update" with the name of the category to rename.
  void PrepareForm(const std::string& action, const std::string& categoryName);
  // What the main window's links run: PrepareForm, then the window modally.
  void ShowModal(const std::string& action, const std::string& categoryName);

  // Handlers, named after their control and event.
  void EditNewCategoryNameChange();
  void BitBtnNewCategoryNameClick();
  void BitBtnCancelClick();
  // Runs however the window closes.
  void FormClose();

  // Every way of closing (accept, reject, Escape, the title bar) ends here.
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  TFormMain& formMain_;
  QLineEdit* EditNewCategoryName = nullptr;
  QPushButton* BitBtnNewCategoryName = nullptr;
  QPushButton* BitBtnCancel = nullptr;
};

}  // namespace tolvane
