#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "store/contact_store.h"

class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace tolvane {

// The window in which the user creates a contact, or views and changes one.
class ContactDialog final : public QDialog {
  Q_OBJECT

public:
  explicit ContactDialog(ContactStore& store, QWidget* parent = nullptr);

  // Prepares the window right before it is shown, for a new contact
  // (contactId 0) or for contact `contactId`, offering `categoryNames` with
  // `selectedCategory` checked. False when the contact to update is no longer
  // stored: the user has been told, and the window is not to be shown.
  bool prepare(EditMode mode, std::int32_t contactId, const std::vector<std::string>& categoryNames,
               const std::string& selectedCategory);
  // prepare, then the window modally.
  void edit(EditMode mode, std::int32_t contactId, const std::vector<std::string>& categoryNames,
            const std::string& selectedCategory);

  // The thirteen texts in contact field order, as they would be saved.
  ContactTexts contactTexts() const;
  // Writes the texts into the fields as they are: the guards check only what
  // the user types or pastes.
  void showContactTexts(const ContactTexts& texts);
  // Checks the entry of m_categoryList named exactly `name`, if any.
  void checkCategory(const std::string& name);
  std::vector<std::string> checkedCategories() const;

  void toggleCategory(QListWidgetItem* item);
  void saveContact();
  void closeWindow();
  // Every way of closing without saving (Close, Escape, the title bar) asks
  // first when the user changed something.
  void reject() override;

signals:
  // A contact was stored.
  void saved();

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

  void buildLayout();
  QLayout* buildLeftColumn();
  QLayout* buildRightColumn();
  QLabel* fieldLabel(ContactField field) const;
  void connectHandlers();
  void emptyFields();
  void fillCategories(const std::vector<std::string>& categoryNames, const std::string& selectedCategory);
  // Reads contact `contactId` and writes its texts into the window, checking
  // its categories besides those already checked. Shows "Contact not found in
  // the database." and gives false when there is no such contact.
  bool showContact(std::int32_t contactId);
  QString fieldText(std::size_t field) const;
  void setFieldText(std::size_t field, const QString& text);

  ContactStore& m_store;
  EditMode m_mode = EditMode::Create;
  std::int32_t m_contactId = 0;
  // In contact field order: name ... webpage.
  std::array<QLineEdit*, kEditCount> m_edits{};
  QLineEdit* m_telephoneEdit = nullptr;
  QLineEdit* m_cellphoneEdit = nullptr;
  QLineEdit* m_zipEdit = nullptr;
  QPlainTextEdit* m_commentsEdit = nullptr;
  QListWidget* m_categoryList = nullptr;
  QLabel* m_inputHintLabel = nullptr;
  QPushButton* m_newContactButton = nullptr;
  QPushButton* m_closeButton = nullptr;
  std::array<ShownText, kContactTextCount> m_shown{};
  // What the window held when it was prepared.
  QStringList m_preparedState;
};

}  // namespace tolvane
