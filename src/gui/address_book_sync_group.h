#pragma once

#include <QGroupBox>

#include "session/session.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tolvane {

// The "Address book sync" group of the settings window: the server, the user
// name and password, the address book (found on the server by discovery) and
// how often to sync. Like the rest of the window, what is typed is the live
// value at once.
class AddressBookSyncGroup : public QGroupBox {
  Q_OBJECT

public:
  explicit AddressBookSyncGroup(Session& session, QWidget* parent = nullptr);
  void showCurrentSettings();
  // Lists the address books of the server in the box; says why when it cannot.
  void findAddressBooks();
  QLineEdit* passwordEdit() const { return m_carddavPasswordEdit; }
  QLabel* passwordLabel() const { return m_carddavPasswordLabel; }

private:
  Session& m_session;
  QLineEdit* m_carddavUrlEdit = nullptr;
  QLineEdit* m_carddavUserEdit = nullptr;
  QLineEdit* m_carddavPasswordEdit = nullptr;
  QLabel* m_carddavPasswordLabel = nullptr;
  QComboBox* m_carddavAddressBookCombo = nullptr;
  QPushButton* m_findAddressBooksButton = nullptr;
  QSpinBox* m_carddavSyncMinutesSpin = nullptr;
};

}  // namespace tolvane
