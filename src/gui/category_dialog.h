#pragma once

#include <QDialog>
#include <string>

#include "store/contact_store.h"

class QLineEdit;
class QPushButton;

namespace tolvane {

// Asks for one category name, to create a category or to rename one; emits
// saved() when it stored the name.
class CategoryDialog final : public QDialog {
  Q_OBJECT

public:
  explicit CategoryDialog(ContactStore& store, QWidget* parent = nullptr);

  // Prepares the window right before it is shown: Create with an empty name,
  // or Update with the name of the category to rename.
  void prepare(EditMode mode, const std::string& categoryName);
  // prepare, then the window modally.
  void edit(EditMode mode, const std::string& categoryName);

  void cleanName();
  void saveName();
  void cancel();
  // Runs however the window closes.
  void finishClosing();

  // Every way of closing (accept, reject, Escape, the title bar) ends here.
  void done(int result) override;
  // Closing without saving a typed name asks first.
  void reject() override;

signals:
  // The name was stored.
  void saved();

protected:
  void showEvent(QShowEvent* event) override;

private:
  ContactStore& m_store;
  EditMode m_mode = EditMode::Create;
  std::string m_categoryName;
  QLineEdit* m_newCategoryNameEdit = nullptr;
  QPushButton* m_newCategoryNameButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};

}  // namespace tolvane
