#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "store/contact.h"

class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace tolvane {

class TFormMain;

// The window in which the user creates a contact, or views and changes one.
// Its categories are those of the main window's categories list, and a save
// refills the main window's contacts list.
class TFormContactDetails final : public QDialog {
  Q_OBJECT

public:
  explicit TFormContactDetails(TFormMain& formMain, QWidget* parent = nullptr);

  // Prepares the window right before it is shown, for "New" (contactId 0) or
  // "Update". False when the contact to update is no longer stored: the user
  // has been told, and the window is not to be shown.
  bool PrepareForm(const std::string& action, std::int32_t contactId);
  // What the main window's links run: PrepareForm, then the window modally.
  void ShowModal(const std::string& action, std::int32_t contactId);

  // The thirteen texts in contact field order, as they would be saved.
  TContactTexts ContactTexts() const;
  // Writes the texts into the fields, through the same guards as typing.
  void ShowContactTexts(const TContactTexts& texts);
  // Checks the entry of CheckListBoxCategories named exactly `name`, if any.
  void CheckCategory(const std::string& name);
  std::vector<std::string> CheckedCategories() const;

  // Handlers, named after their control and event.
  void EditTelephoneChange();
  void EditCellphoneChange();
  void EditZIPChange();
  void CheckListBoxCategoriesClickCheck(QListWidgetItem* item);
  void BitBtnNewContactClick();
  void BitBtnCloseClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  static constexpr std::size_t kEditCount = kContactTextCount - 1;  // the comments have a memo

  // A stored text as it went into its control, so that a save of untouched
  // fields gives back exactly the stored bytes, also where the control shows
  // them differently (the memo's line breaks).
  struct ShownText {
    std::string stored;
    QString shown;
  };

  void BuildLayout();
  QLayout* BuildLeftColumn();
  QLayout* BuildRightColumn();
  QLabel* FieldLabel(ContactField field) const;
  void ConnectHandlers();
  void EmptyFields();
  void FillCategories();
  QString FieldText(std::size_t field) const;
  void SetFieldText(std::size_t field, const QString& text);

  TFormMain& formMain_;
  // In contact field order: name ... webpage.
  std::array<QLineEdit*, kEditCount> edits_{};
  QLineEdit* EditTelephone = nullptr;
  QLineEdit* EditCellphone = nullptr;
  QLineEdit* EditZIP = nullptr;
  QPlainTextEdit* MemoComments = nullptr;
  QListWidget* CheckListBoxCategories = nullptr;
  QPushButton* BitBtnNewContact = nullptr;
  QPushButton* BitBtnClose = nullptr;
  std::array<ShownText, kContactTextCount> shown_{};
};

namespace TAuxuliary {

// Reads contact `contactId` and writes its texts into the window, checking the
// contact's categories besides those already checked. Shows "Contact not found
// in the database." and gives false when there is no such contact.
bool ShowContact(TFormContactDetails& form, std::int32_t contactId);

}  // namespace TAuxuliary
}  // namespace tolvane
