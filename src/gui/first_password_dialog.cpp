/*
 * Asks for a new program password twice and re-keys from the default password to it. Each change
 * in the first box updates the strength label. The choose button runs choosePassword, which closes
 * the dialog as accepted only after the change has succeeded; "Not now" rejects it and changes
 * nothing. Typed passwords are copied into local strings that are wiped on leaving the method.
 */
#include "gui/first_password_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "build_settings.h"
#include "common/password_rules.h"
#include "common/secure.h"
#include "common/user_interface.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/settings_dialog.h"
#include "gui/widget_helpers.h"

namespace tolvane {
namespace {

QLineEdit* passwordEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

FirstPasswordDialog::FirstPasswordDialog(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
  setObjectName(QStringLiteral("firstPasswordDialog"));
  setWindowTitle(tr("Choose your program password"));

  auto* intro =
      new QLabel(tr("Tolvane keeps your contacts and accounts encrypted under the program password. "
                    "Choose your own now: until you do, anyone who knows the default password can "
                    "open them. The password cannot be recovered, so keep it safe."));
  intro->setObjectName(QStringLiteral("introLabel"));
  intro->setWordWrap(true);
  m_newPasswordEdit = passwordEdit("newPasswordEdit");
  m_confirmPasswordEdit = passwordEdit("confirmPasswordEdit");
  m_strengthLabel = new QLabel;
  m_strengthLabel->setObjectName(QStringLiteral("strengthLabel"));

  auto* form = new QFormLayout;
  form->addRow(tr("New password :"), m_newPasswordEdit);
  // The empty label puts the hint in the field column, right under the box it speaks about.
  form->addRow(QString(), makeNewPasswordHintLabel(m_newPasswordEdit));
  form->addRow(tr("Confirm new password :"), m_confirmPasswordEdit);
  form->addRow(tr("Strength :"), m_strengthLabel);

  m_chooseButton = new QPushButton(tr("Use this password"));
  m_chooseButton->setObjectName(QStringLiteral("chooseButton"));
  m_chooseButton->setDefault(true);
  m_notNowButton = new QPushButton(tr("Not now"));
  m_notNowButton->setObjectName(QStringLiteral("notNowButton"));
  // Keeps Enter on "Use this password" even while this button has the focus.
  m_notNowButton->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_notNowButton);
  buttons->addStretch(1);
  buttons->addWidget(m_chooseButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addLayout(buttons);
  setMinimumWidth(420);

  connect(m_newPasswordEdit, &QLineEdit::textChanged, this, &FirstPasswordDialog::showStrength);
  connect(m_chooseButton, &QPushButton::clicked, this, [this] { runGuarded([this] { choosePassword(); }); });
  connect(m_notNowButton, &QPushButton::clicked, this, &QDialog::reject);
  // Fills the label for the still empty box, since textChanged does not fire until something is
  // typed.
  showStrength();
}

void FirstPasswordDialog::showStrength() {
  std::string typed = fromQ(m_newPasswordEdit->text());
  // Declared after the string it wipes, so it is destroyed first, while the string still exists.
  // Keep that order.
  const WipeOnExit wipeTyped(typed);
  m_strengthLabel->setText(tr(passwordStrengthText(passwordStrength(typed))));
}

void FirstPasswordDialog::choosePassword() {
  std::string newPassword = fromQ(m_newPasswordEdit->text());
  std::string confirmed = fromQ(m_confirmPasswordEdit->text());
  // The guards cover every way out of this method, the early returns and an exception included.
  const WipeOnExit wipeNew(newPassword), wipeConfirmed(confirmed);
  const std::string defaultPassword(build::DefaultProgramPassword);
  // The file opened under the default password at this start: it is the old one.
  const PasswordChangeProblem problem = checkPasswordChange(true, newPassword, confirmed);
  if (problem == PasswordChangeProblem::TooShort) {
    // The reason is already shown beside the box.
    m_newPasswordEdit->setFocus();
    m_newPasswordEdit->selectAll();
    return;
  }
  // The remaining problems, such as two entries that differ, have no hint beside the box, so they
  // are told in a message. The typed text stays for correction.
  if (problem != PasswordChangeProblem::None) {
    showMessage(passwordChangeMessage(problem));
    return;
  }
  // On false the dialog stays open with both boxes as they were, so the user can try again.
  if (!changeProgramPasswordTelling(m_session, defaultPassword, newPassword)) return;
  // Hiding a dialog does not empty its boxes, so the passwords are cleared from them before it
  // closes.
  m_newPasswordEdit->clear();
  m_confirmPasswordEdit->clear();
  accept();
}

}  // namespace tolvane
