#include "gui/lock_panel.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

#include "build_settings.h"
#include "common/secure.h"
#include "common/user_interface.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"
#include "settings/settings_store.h"

namespace tolvane {

struct LockPanel::TypedPassword {
  std::string text;
  explicit TypedPassword(std::string typed) : text(std::move(typed)) {}
  ~TypedPassword() { wipe(text); }
  TypedPassword(const TypedPassword&) = delete;
  TypedPassword& operator=(const TypedPassword&) = delete;
};

LockPanel::LockPanel(Session& session, QWidget* parent) : QFrame(parent), m_session(session) {
  setObjectName(QStringLiteral("lockPanel"));
  setAutoFillBackground(true);
  QPalette blue = palette();
  blue.setColor(QPalette::Window, QColor(0, 0, 255));
  blue.setColor(QPalette::WindowText, Qt::white);
  setPalette(blue);

  m_passwordLabel = named(new QLabel(tr("Password : "), this), "passwordLabel");
  m_passwordLabel->move(80, 72);
  m_passwordEdit = named(new QLineEdit(this), "passwordEdit");
  m_passwordEdit->setEchoMode(QLineEdit::Password);
  m_passwordEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  m_passwordEdit->setGeometry(80, 96, 335, 24);
  m_passwordLabel->setBuddy(m_passwordEdit);
  m_activateButton =
      named(new QPushButton(themedIcon("go-next", QStyle::SP_ArrowForward), tr("Activate"), this), "activateButton");
  m_activateButton->setGeometry(80, 128, 100, 30);
  // Moves while the typed password is checked, which takes a moment.
  m_unlockProgress = named(new QProgressBar(this), "unlockProgress");
  m_unlockProgress->setRange(0, 0);
  m_unlockProgress->setTextVisible(false);
  m_unlockProgress->setGeometry(190, 133, 225, 20);
  m_unlockProgress->hide();
  m_infoLabel = named(new QLabel(tr("Default password : ") +
                                     QString::fromUtf8(build::DefaultProgramPassword.data(),
                                                       static_cast<qsizetype>(build::DefaultProgramPassword.size())),
                                 this),
                      "infoLabel");
  m_infoLabel->move(80, 168);
  m_infoLabel->adjustSize();
  m_passwordLabel->adjustSize();
  QWidget::setTabOrder(m_passwordEdit, m_activateButton);
  hide();

  const auto typed = [this] { runGuarded([this] { tryTypedPassword(); }); };
  connect(m_activateButton, &QPushButton::clicked, this, typed);
  connect(m_passwordEdit, &QLineEdit::returnPressed, this, typed);
  parent->installEventFilter(this);
}

bool LockPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && covering()) setGeometry(parentWidget()->rect());
  return QFrame::eventFilter(watched, event);
}

void LockPanel::cover() {
  setGeometry(parentWidget()->rect());
  show();
  raise();
  m_passwordEdit->clear();
  m_passwordEdit->setFocus();
}

void LockPanel::uncover() {
  hide();
  m_passwordEdit->clear();
}

void LockPanel::setDefaultPasswordNoted(bool noted) { m_infoLabel->setVisible(noted); }

void LockPanel::refuseCheckUnderWay() { m_refused = checking(); }

void LockPanel::tryPasswordInForce() {
  if (checking()) return;
  startCheck(std::make_shared<TypedPassword>(std::string(m_session.programPassword().view())), Attempt::AtFirstShow);
}

void LockPanel::tryTypedPassword() {
  if (checking() && m_triedAtFirstShow) m_typedWaiting = true;
  if (checking() || !covering()) return;
  auto typed = std::make_shared<TypedPassword>(fromQ(m_passwordEdit->text()));
  m_passwordEdit->clear();
  startCheck(std::move(typed), Attempt::ByPassword);
}

void LockPanel::startCheck(std::shared_ptr<TypedPassword> password, Attempt how) {
  m_refused = false;
  m_triedAtFirstShow = how == Attempt::AtFirstShow;
  m_check.run(
      [&session = m_session, password, how] {
        // The password in force, tried at the first show, is no try of the
        // user's: it neither counts towards a damaged file nor says it is wrong.
        if (how == Attempt::ByPassword) return session.tryUnlockPassword(password->text);
        return session.checkProgramPassword(password->text) ? PasswordCheck::Fits : PasswordCheck::Unusable;
      },
      [this, password, how](Outcome<PasswordCheck> outcome) {
        const bool lockWon = m_refused;
        const PasswordCheck check = outcome.failed() ? PasswordCheck::Unusable : outcome.value();
        runGuarded([&] { finishCheck(check, password, how, outcome.error()); });
        emit attemptEnded();
        if (std::exchange(m_typedWaiting, false) && covering() && !lockWon) runGuarded([this] { tryTypedPassword(); });
      });
  setBusy(true);
}

void LockPanel::finishCheck(PasswordCheck check, const std::shared_ptr<TypedPassword>& password, Attempt how,
                            const std::exception_ptr& error) {
  setBusy(false);
  if (std::exchange(m_refused, false)) {
    // A lock asked for meanwhile (the screen locked) wins: the key just
    // derived is wiped with the other secrets.
    m_session.lock();
    return;
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const SettingsFileError& e) {
      // A missing or damaged file is said as such, never as a wrong password.
      ui().showMessage(MessageKind::Error, e.what());
      return;
    }
  }
  if (!tellCheck(check, how)) return;
  // Only a password that fits becomes the program's: the settings window and
  // the store creation save under it.
  if (how == Attempt::ByPassword) m_session.setProgramPassword(password->text);
  emit unlocked(how);
}

bool LockPanel::tellCheck(PasswordCheck check, Attempt how) {
  if (check == PasswordCheck::Fits) return true;
  if (check == PasswordCheck::MaybeDamaged) {
    showMessage(settingsMayBeDamagedMessage(m_session.settingsPath()));
  } else if (how == Attempt::ByPassword && check != PasswordCheck::Unusable) {
    showMessage(fromQ(tr("Wrong password")));
    // The next try replaces the wrong text instead of being appended to it.
    m_passwordEdit->selectAll();
  }
  return false;
}

void LockPanel::setBusy(bool busy) {
  m_unlockProgress->setVisible(busy);
  // What the user types while the password in force is tried is kept.
  m_passwordEdit->setEnabled(!busy || m_triedAtFirstShow);
  m_activateButton->setEnabled(!busy);
  if (!busy) m_passwordEdit->setFocus();
}

}  // namespace tolvane
