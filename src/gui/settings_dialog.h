#pragma once

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

#include "session/session.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace tolvane {

class AddressBookSyncGroup;

// The settings window: the program password and the email and SMS accounts.
// Its controls are the session's settings made visible: what is typed is the live
// value at once, and only Save writes settings.bin.
// Re-keys the settings file from `oldPassword` to `newPassword` and makes the
// new one the program's. When the file cannot be written, says why and keeps
// the old password in force. Returns whether the password changed.
bool changeProgramPasswordTelling(Session& session, const std::string& oldPassword, const std::string& newPassword);

class SettingsDialog : public QDialog {
  Q_OBJECT

public:
  explicit SettingsDialog(Session& session, QWidget* parent = nullptr);

  // Puts the settings into the controls; runs whenever the window is shown,
  // so values replaced by a settings load are what the user sees.
  void showCurrentSettings();

  void initialise();
  void save();
  void cancel();
  void changePassword();

  // Closing without Save after a change asks first; discarding reads the
  // saved settings back, so that no edited value stays live.
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  // Enter in a password box changes the password instead of saving.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // An account value that is stored encrypted, with what names it on screen.
  struct EncryptedField {
    EncryptedSetting setting;
    QLineEdit* edit;
    QLabel* label;
    QGroupBox* group;
  };

  QGroupBox* buildPasswordGroup();
  QGroupBox* buildEmailGroup();
  QGroupBox* buildSmsGroup();
  QWidget* buildMaxThreadsRow();
  QWidget* buildPaceRow();
  void showPace();
  QGroupBox* buildLockingGroup();
  // The old password box, the default password's help and the advice to
  // change it follow whether the default password is in force; the new
  // password boxes are emptied.
  void showPasswordAtRest();
  void connectLiveValues();
  void refuseTooLongValue(const SettingsValueTooLong& tooLong);
  void placeInMiddleOfDesktop();
  void fitToScreen();

  // The controls as shown, to tell whether the user changed something.
  QStringList m_shownState;
  QWidget* m_settingsContent = nullptr;
  QScrollArea* m_scrollArea = nullptr;
  QLineEdit* m_oldPasswordEdit = nullptr;
  QLineEdit* m_newPasswordEdit = nullptr;
  QLineEdit* m_confirmPasswordEdit = nullptr;
  QPushButton* m_changePasswordButton = nullptr;
  QLabel* m_passwordInfoLabel = nullptr;
  QLabel* m_newPasswordHintLabel = nullptr;
  QLabel* m_defaultPasswordHelpLabel = nullptr;
  QLabel* m_defaultPasswordAnswerLabel = nullptr;

  QGroupBox* m_emailGroup = nullptr;
  QLineEdit* m_senderNameEdit = nullptr;
  QLineEdit* m_senderEmailEdit = nullptr;
  QLineEdit* m_emailUsernameEdit = nullptr;
  QLineEdit* m_emailPasswordEdit = nullptr;
  QLineEdit* m_smtpHostEdit = nullptr;
  QCheckBox* m_useAuthenticationCheck = nullptr;
  QComboBox* m_smtpSecurityCombo = nullptr;
  QSpinBox* m_smtpPortSpin = nullptr;

  QGroupBox* m_smsGroup = nullptr;
  QLineEdit* m_smsSenderTelephoneEdit = nullptr;
  QLabel* m_smsSenderTelephoneHint = nullptr;
  QLineEdit* m_smsProviderEdit = nullptr;
  QLineEdit* m_smsUsernameEdit = nullptr;
  QLineEdit* m_smsPasswordEdit = nullptr;
  QDoubleSpinBox* m_smsCostSpin = nullptr;

  QSpinBox* m_maxThreadsSpin = nullptr;
  QSpinBox* m_messagesPerMinuteSpin = nullptr;  // pace of bulk sends
  QGroupBox* m_lockingGroup = nullptr;
  QCheckBox* m_lockOnScreenLockCheck = nullptr;
  QCheckBox* m_lockAfterCheck = nullptr;
  QSpinBox* m_lockAfterMinutesSpin = nullptr;
  QPushButton* m_saveButton = nullptr;
  QPushButton* m_cancelButton = nullptr;

  // Address book sync
  AddressBookSyncGroup* m_addressBookSyncGroup = nullptr;

  Session& m_session;
  std::vector<EncryptedField> m_encryptedFields;
};

}  // namespace tolvane
