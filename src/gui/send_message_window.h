#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/locking.h"
#include "gui/send_controller.h"
#include "messaging/network_options.h"
#include "messaging/send_records.h"
#include "session/session.h"

class QDialog;
class QGroupBox;
class QPushButton;
class QTabWidget;

namespace tolvane {

class EmailPage;
class SmsPage;
class SendLogPanel;

// The send-message window: one email or one SMS for the contacts checked in
// the main window, sent in bulk by the messaging workers while the window
// stays responsive, with a time-stamped log that can be saved. A tab per
// channel holds that channel's page, and a send controller per channel sends
// from it; the window holds the log, the recorded sends and the lock. Made
// once at start-up and shown without blocking while the main window is hidden.
class SendMessageWindow final : public QWidget {
  Q_OBJECT

public:
  static constexpr int kClientWidth = 377;
  static constexpr int kClientHeight = 568;
  static constexpr int kAddressColumn = ChannelPage::kAddressColumn;
  static constexpr int kOutcomeColumn = ChannelPage::kOutcomeColumn;
  using SendState = tolvane::SendState;

  // `network` is how the senders reach their servers: the defaults for the
  // program, the test peers' certificate and shorter waits in tests.
  explicit SendMessageWindow(Session& session, messaging::NetworkOptions network = {}, QWidget* parent = nullptr);
  ~SendMessageWindow() override;

  // Lists the contacts of `checkedContactIds` (in that order) that still
  // exist: in the email list those with an email, in the SMS list those with
  // a cellphone, all checked.
  void fillLists(const std::vector<std::int32_t>& checkedContactIds);

  void prepareToShow();
  SendController& controller(messaging::SendKind kind) const;
  void sendOrAbort(messaging::SendKind kind) { controller(kind).sendOrAbort(); }
  SendState state(messaging::SendKind kind) const { return controller(kind).state(); }
  // False while a send of that kind runs and no abort has been asked.
  bool idle(messaging::SendKind kind) const { return state(kind) != SendState::Running; }
  void saveLog();
  // The recorded sends, to resume one or delete them; `selected` first
  // highlighted when it is one of them.
  void showRecordedSends(std::int32_t selected = 0);
  // Sends the recorded send `sendId` to its waiting and failed recipients and
  // to the unknown ones at `unknownChosen`.
  void resumeRecordedSend(std::int32_t sendId, const std::vector<std::size_t>& unknownChosen);

  // Before a lock. Nothing sending: ready. A send running: by hand, the user
  // is asked whether to abort it (no: refused; yes: aborted, and ready once
  // its workers have ended); by itself, the lock waits for the send to end.
  // A send already aborting is waited for either way. When the wait is over,
  // readyToLock is emitted instead of the end-of-send message.
  LockReadiness prepareForLock(LockTrigger trigger);
  // After a lock: both lists, the outcomes and the log emptied, and the
  // window hidden (closed() is emitted so that the locked main window shows).
  void clearForLock();
  bool lockWaiting() const { return m_lockWaiting; }

signals:
  // The window has been closed; the main window shows again.
  void closed();
  // The user asked for a lock from this window.
  void lockRequested();
  // A lock that waited for a send may now be made.
  void readyToLock();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void buildLayout();
  void connectController(SendController& controller);
  void refuseTabChangeWhileSending(int index);
  void showEndOfSend(const SendController& controller, const SendEnd& end);
  // After a send ended: true when a lock waited for it, which is now asked again.
  bool releaseWaitingLock();
  void setLockWaiting(bool waiting);
  // "Resume..." while a recorded send has recipients left, else "Sends...".
  void updateRecordedSendsButton();
  bool anySendAlive() const;
  bool sending() const;

  Session& m_session;
  int m_shownTab = 0;
  bool m_lockWaiting = false;

  QGroupBox* m_messageGroup = nullptr;
  QTabWidget* m_pageTabs = nullptr;
  EmailPage* m_emailPanel = nullptr;
  SmsPage* m_smsPanel = nullptr;
  SendLogPanel* m_logGroup = nullptr;
  QPushButton* m_recordedSendsButton = nullptr;
  QPointer<QDialog> m_recordedSendsDialog;
  QPushButton* m_lockProgramButton = nullptr;
  // One per channel, in the order of messaging::SendKind; made after the pages
  // and ended first, each returning once its workers have ended.
  std::array<std::unique_ptr<SendController>, 2> m_controllers;
};

class MainWindow;
// The lock of `mainWindow` asks `sendWindow` first and clears it afterwards;
// the send window's lock button and its end of a waited-for send lock the
// main window.
void linkLocking(MainWindow& mainWindow, SendMessageWindow& sendWindow);

}  // namespace tolvane
