/*
 * Joins the two channel pages, their send controllers, the shared log and the program's lock into
 * one window. Clicks on a page go to its controller, and the controller's signals come back here
 * to bring its tab forward, report the end of a send or let a waiting lock go on. A running send
 * refuses a close and a tab change, whereas a lock may wait for it: m_lockWaiting is set by
 * prepareForLock and dropped by releaseWaitingLock or clearForLock.
 */
#include "gui/send_message_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <algorithm>

#include "common/user_interface.h"
#include "gui/email_page.h"
#include "gui/email_send_controller.h"
#include "gui/main_window.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/send_log_panel.h"
#include "gui/sms_page.h"
#include "gui/sms_send_controller.h"
#include "gui/widget_helpers.h"

namespace tolvane {

SendMessageWindow::SendMessageWindow(Session& session, messaging::NetworkOptions network, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session) {
  // First, because the controllers below take the pages and the log by reference.
  buildLayout();
  m_controllers[static_cast<std::size_t>(messaging::SendKind::Email)] =
      std::make_unique<EmailSendController>(session, network, *m_emailPanel, *m_logGroup);
  // The move has to stay on the last use of `network`. Each controller sits at the index of its
  // SendKind's value, where controller() looks it up unchecked, so a further kind needs a larger
  // array.
  m_controllers[static_cast<std::size_t>(messaging::SendKind::Sms)] =
      std::make_unique<SmsSendController>(session, std::move(network), *m_smsPanel, *m_logGroup);
  for (const auto& controller : m_controllers) connectController(*controller);
  // Turned into a click so that it takes the button's guarded path and does nothing while the
  // button is disabled.
  connect(m_emailPanel, &EmailPage::sendAsked, m_emailPanel->sendButton(), &QPushButton::click);
  connect(m_smsPanel, &SmsPage::sendAsked, m_smsPanel->sendButton(), &QPushButton::click);
  connect(m_recordedSendsButton, &QPushButton::clicked, this, [this] { showRecordedSends(); });
  // Connected after buildLayout has added the tabs, so adding them does not call the slot;
  // m_shownTab starts at 0, the first tab.
  connect(m_pageTabs, &QTabWidget::currentChanged, this, &SendMessageWindow::refuseTabChangeWhileSending);
  connect(m_lockProgramButton, &QPushButton::clicked, this, &SendMessageWindow::lockRequested);
  centreOnDesktop(*this);
  // Escape closes, as in every window; a running send refuses it as it refuses the title bar.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

// The sends end before the pages they report to.
SendMessageWindow::~SendMessageWindow() {
  for (auto& controller : m_controllers) controller.reset();
}

void SendMessageWindow::connectController(SendController& controller) {
  ChannelPage& page = controller.page();
  SendController* const sender = &controller;
  connect(page.sendButton(), &QPushButton::clicked, this,
          [sender] { runGuarded([sender] { sender->sendOrAbort(); }); });
  connect(page.retryButton(), &QPushButton::clicked, this,
          [sender] { runGuarded([sender] { sender->retryFailed(); }); });
  connect(page.previewButton(), &QPushButton::clicked, this, [sender] { sender->previewMessage(); });
  connect(page.testButton(), &QPushButton::clicked, this,
          [sender] { runGuarded([sender] { sender->sendTestToMe(); }); });
  // This switch also passes through refuseTabChangeWhileSending, which would undo it if a
  // controller were already Running: the signal has to come before that state.
  connect(sender, &SendController::starting, this, [this, &page] { m_pageTabs->setCurrentWidget(&page); });
  connect(sender, &SendController::sendEnded, this,
          [this, sender](const SendEnd& end) { showEndOfSend(*sender, end); });
}

SendController& SendMessageWindow::controller(messaging::SendKind kind) const {
  return *m_controllers[static_cast<std::size_t>(kind)];
}

bool SendMessageWindow::anySendAlive() const {
  return std::any_of(m_controllers.begin(), m_controllers.end(), [](const auto& c) { return c->sendAlive(); });
}

// Narrower than anySendAlive(): a send that is aborting no longer counts, so the window may be
// closed and the tabs changed while its workers end.
bool SendMessageWindow::sending() const {
  return std::any_of(m_controllers.begin(), m_controllers.end(),
                     [](const auto& c) { return c->state() == SendState::Running; });
}

// ---- Lists and showing ----

void SendMessageWindow::fillLists(const std::vector<std::int32_t>& checkedContactIds) {
  m_emailPanel->clearRows();
  m_smsPanel->clearRows();
  // Rows of a send still ending are not these rows.
  for (const auto& controller : m_controllers) controller->forgetRows();
  // Example: of ids 4, 7 and 9, where 7 is deleted, 4 has both addresses and 9 only a cellphone,
  // the email list gets 4 and the SMS list gets 4 and 9.
  for (const std::int32_t id : checkedContactIds) {
    const std::optional<Contact> contact = m_session.store().contactById(id);
    if (!contact) continue;
    if (!contact->email().empty()) m_emailPanel->addRow(*contact, contact->email());
    if (!contact->mobileTelephone().empty()) m_smsPanel->addRow(*contact, contact->mobileTelephone());
  }
}

void SendMessageWindow::showEvent(QShowEvent* event) {
  // Spontaneous events come from the window system, as when a minimised window is restored; acting
  // on them would empty the log and move the window back.
  if (!event->spontaneous() && !m_session.settings().windowSendGeometry.empty())
    restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(m_session.settings().windowSendGeometry)));
  QWidget::showEvent(event);
  if (!event->spontaneous()) prepareToShow();
}

void SendMessageWindow::prepareToShow() {
  for (const auto& controller : m_controllers) controller->page().prepareToShow(m_session.settings());
  m_logGroup->clear();
  m_logGroup->setSaveEnabled(false);
  updateRecordedSendsButton();
}

void SendMessageWindow::closeEvent(QCloseEvent* event) {
  if (sending()) {
    event->ignore();
    showMessage(fromQ(tr("Please abort the operation.")));
    return;
  }
  event->accept();
  // Base64 lets Qt's binary geometry be kept as text; showEvent decodes it.
  m_session.settings().windowSendGeometry = saveGeometry().toBase64().toStdString();
  emit closed();
}

void SendMessageWindow::refuseTabChangeWhileSending(int index) {
  // The signal comes after the switch, so refusing means switching back. With tab 0 sending, a
  // choice of tab 1 arrives as index 1 and is set back to 0; the blocker keeps that from calling
  // this slot again.
  if (sending() && index != m_shownTab) {
    const QSignalBlocker block(m_pageTabs);
    m_pageTabs->setCurrentIndex(m_shownTab);
    return;
  }
  m_shownTab = index;
}

void SendMessageWindow::showEndOfSend(const SendController& controller, const SendEnd& end) {
  // Done before the lock is looked at, so the button follows the records even when no message is
  // shown.
  updateRecordedSendsButton();
  if (releaseWaitingLock()) return;
  showMessage(controller.endText(end));
}

void SendMessageWindow::saveLog() { m_logGroup->saveLog(); }

// ---- Lock ----

void SendMessageWindow::setLockWaiting(bool waiting) {
  m_lockWaiting = waiting;
  for (const auto& controller : m_controllers) controller->setHeld(waiting);
}

// Example: an email send runs and the user agrees to abort it. The answer is Later; when the
// workers have ended, sendEnded leads through showEndOfSend to readyToLock, linkLocking asks for
// the lock again, and this time the first line answers Ready.
LockReadiness SendMessageWindow::prepareForLock(LockTrigger trigger) {
  if (!anySendAlive()) return LockReadiness::Ready;
  if (m_lockWaiting) return LockReadiness::Later;
  if (trigger == LockTrigger::ByHand && sending()) {
    if (!ui().askYesNo("Tolvane", fromQ(tr("A message is being sent. Abort the send and lock the program?"))))
      return LockReadiness::Refused;
    for (const auto& controller : m_controllers) {
      // sendOrAbort also starts sends, so an idle channel must not be called here.
      if (controller->state() == SendState::Running) controller->sendOrAbort();
    }
  }
  setLockWaiting(true);
  return LockReadiness::Later;
}

// The end of a send the lock waited for is not shown: the window is cleared
// by the lock that follows at once.
bool SendMessageWindow::releaseWaitingLock() {
  if (!m_lockWaiting) return false;
  // The other channel is still at work: this end goes unreported and the lock waits for that
  // one's.
  if (anySendAlive()) return true;
  setLockWaiting(false);
  emit readyToLock();
  return true;
}

void SendMessageWindow::clearForLock() {
  setLockWaiting(false);
  if (m_recordedSendsDialog) m_recordedSendsDialog->close();
  for (const auto& controller : m_controllers) {
    controller->forgetRows();
    controller->page().clearRows();
    controller->page().updateButtonsFromList();
    controller->page().updateRetryButton();
  }
  m_logGroup->clear();
  m_logGroup->resetProgress();
  m_logGroup->setSaveEnabled(false);
  // hide() does not run closeEvent, so closed() is emitted by hand, and only if there was a window
  // to close.
  if (isVisible()) {
    hide();
    emit closed();
  }
}

// The guard is a plain callback holding a reference, not a connection that Qt cuts, so
// `sendWindow` must exist for as long as `mainWindow` may ask it.
void linkLocking(MainWindow& mainWindow, SendMessageWindow& sendWindow) {
  mainWindow.setLockGuard([&sendWindow](LockTrigger trigger) { return sendWindow.prepareForLock(trigger); });
  QObject::connect(&sendWindow, &SendMessageWindow::lockRequested, &mainWindow,
                   [&mainWindow] { runGuarded([&] { mainWindow.requestLock(LockTrigger::ByHand); }); });
  // Nothing sends any more, so the guard now answers ready.
  QObject::connect(&sendWindow, &SendMessageWindow::readyToLock, &mainWindow,
                   [&mainWindow] { runGuarded([&] { mainWindow.requestLock(LockTrigger::Automatic); }); });
  QObject::connect(&mainWindow, &MainWindow::programLocked, &sendWindow, &SendMessageWindow::clearForLock);
}

}  // namespace tolvane
