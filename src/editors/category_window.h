#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace tolvane {

class MainWindow;

// Asks for one category name, to create a category or to rename the one
// selected in the main window, whose categories list it rebuilds on success.
class CategoryDialog final : public QDialog {
  Q_OBJECT

public:
  explicit CategoryDialog(MainWindow& formMain, QWidget* parent = nullptr);

  // Prepares the window right before it is shown: "New" with an empty name,
  // or "Update" with the name of the category to rename.
  void prepareForm(const std::string& action, const std::string& categoryName);
  // What the main window's links run: PrepareForm, then the window modally.
  void showModal(const std::string& action, const std::string& categoryName);

  // Handlers, named after their control and event.
  void cleanName();
  void saveName();
  void cancel();
  // Runs however the window closes.
  void finishClosing();

  // Every way of closing (accept, reject, Escape, the title bar) ends here.
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  MainWindow& m_formMain;
  QLineEdit* m_newCategoryNameEdit = nullptr;
  QPushButton* m_newCategoryNameButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};

}  // namespace tolvane
