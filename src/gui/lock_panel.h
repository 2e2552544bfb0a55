#pragma once

#include <QFrame>
#include <memory>
#include <string>

#include "common/background_task.h"
#include "session/session.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tolvane {

// The panel that covers a window while the data is locked: the password box,
// Activate, a busy bar while a password is checked and the default
// password's note. A password is checked on a worker, since the key
// derivation takes a while; the answer comes back as a queued call, and the
// window stays covered meanwhile, so nothing else reaches the Session.
class LockPanel final : public QFrame {
  Q_OBJECT

public:
  enum class Attempt { AtFirstShow, ByPassword };

  // Covers `parent` whenever shown, following its size.
  LockPanel(Session& session, QWidget* parent);

  // Tries the password in force without a word when it does not fit, while
  // the user may already type; Enter pressed meanwhile tries the typed one after it.
  void tryPasswordInForce();
  // Activate or Enter: checks the typed password and empties the box.
  void tryTypedPassword();
  // While a password is being checked.
  bool checking() const { return m_check.running(); }
  // A lock asked for while a password is checked wins: the key the check
  // derives is wiped with the other secrets and the panel stays.
  void refuseCheckUnderWay();
  // Waits for the worker checking a password (which never waits for this thread).
  void waitForCheck() { m_check.wait(); }

  // Shows the panel over its window, the password box empty and focused.
  void cover();
  void uncover();
  bool covering() const { return !isHidden(); }
  // "Default password : ..." below the box.
  void setDefaultPasswordNoted(bool noted);

signals:
  // A password fitted: the session holds it and its key (a typed one is
  // now the program password). The panel is still up; the window takes it down.
  void unlocked(tolvane::LockPanel::Attempt how);
  // Every attempt ends with this, whether a password fitted or not.
  void attemptEnded();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TypedPassword;
  void startCheck(std::shared_ptr<TypedPassword> password, Attempt how);
  void finishCheck(PasswordCheck check, const std::shared_ptr<TypedPassword>& password, Attempt how,
                   const std::exception_ptr& error);
  // Tells why a password did not fit; true when it did.
  bool tellCheck(PasswordCheck check, Attempt how);
  void setBusy(bool busy);

  Session& m_session;
  bool m_refused = false;
  bool m_triedAtFirstShow = false;
  bool m_typedWaiting = false;
  QLabel* m_passwordLabel = nullptr;
  QLineEdit* m_passwordEdit = nullptr;
  QPushButton* m_activateButton = nullptr;
  QProgressBar* m_unlockProgress = nullptr;
  QLabel* m_infoLabel = nullptr;
  // Last: destroyed first, it waits for its worker, which uses the members above.
  BackgroundTask m_check{this};
};

}  // namespace tolvane
