#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tolvane {

// The settings window: the program password and the email and SMS accounts.
// Its controls are CurrentSettings made visible: what is typed is the live
// value at once, and only Save writes settings.bin.
class TFormSettings : public QDialog {
  Q_OBJECT

public:
  explicit TFormSettings(QWidget* parent = nullptr);

  // Puts CurrentSettings into the controls; runs whenever the window is shown,
  // so values replaced by a settings load are what the user sees.
  void ShowCurrentSettings();

  void FormCreate();
  void BitBtnSaveClick();
  void BitBtnCancelClick();
  void EditBetamaxSenderTelephoneChange(const QString& text);
  void BitBtnChangeProgramPassClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  // An account value that is stored encrypted, with what names it on screen.
  struct EncryptedField {
    const char* key;
    QLineEdit* edit;
    QLabel* label;
    QGroupBox* group;
  };

  QGroupBox* BuildPasswordGroup();
  QGroupBox* BuildEmailGroup();
  QGroupBox* BuildSmsGroup();
  QWidget* BuildMaxThreadsRow();
  void ConnectLiveValues();
  void RefuseTooLongValue(const std::string& key);
  void PlaceInMiddleOfDesktop();

  QLineEdit* EditOldProgramPass = nullptr;
  QLineEdit* EditNewProgramPass = nullptr;
  QLineEdit* EditNewProgramPassConfirm = nullptr;
  QPushButton* BitBtnChangeProgramPass = nullptr;
  QLabel* LabelPassInfo = nullptr;

  QGroupBox* GroupBoxEmail = nullptr;
  QLineEdit* EditSenderName = nullptr;
  QLineEdit* EditSenderEmail = nullptr;
  QLineEdit* EditEmailUsername = nullptr;
  QLineEdit* EditEmailPassword = nullptr;
  QLineEdit* EditEmailSMTP = nullptr;
  QCheckBox* CheckBoxUseAuthentication = nullptr;
  QSpinBox* SpinEditEmailPort = nullptr;

  QGroupBox* GroupBoxSms = nullptr;
  QLineEdit* EditBetamaxSenderTelephone = nullptr;
  QLineEdit* EditBetamaxProvider = nullptr;
  QLineEdit* EditBetamaxUsername = nullptr;
  QLineEdit* EditBetamaxPassword = nullptr;
  QDoubleSpinBox* FloatSpinEditBetamaxSmsCost = nullptr;

  QSpinBox* SpinEditMaxThreads = nullptr;
  QPushButton* BitBtnSave = nullptr;
  QPushButton* BitBtnCancel = nullptr;

  std::vector<EncryptedField> encryptedFields_;
};

}  // namespace tolvane
