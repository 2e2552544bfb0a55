#pragma once

#include <QDialog>

#include "session/session.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvane {

// Shown once, when a new data folder starts with the default password: the
// user chooses the program password (typed twice, its strength shown as it is
// typed) or keeps the default one for now ("Not now").
class FirstPasswordDialog final : public QDialog {
  Q_OBJECT

public:
  explicit FirstPasswordDialog(Session& session, QWidget* parent = nullptr);

  // Re-keys the settings file to the typed password when both boxes agree
  // and it is long enough; otherwise says why and stays open.
  void choosePassword();

private:
  void showStrength();

  Session& m_session;
  QLineEdit* m_newPasswordEdit = nullptr;
  QLineEdit* m_confirmPasswordEdit = nullptr;
  QLabel* m_strengthLabel = nullptr;
  QPushButton* m_chooseButton = nullptr;
  QPushButton* m_notNowButton = nullptr;
};

}  // namespace tolvane
