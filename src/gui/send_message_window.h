#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/locking.h"
#include "messaging/message_sends.h"
#include "messaging/network_options.h"
#include "messaging/recorded_jobs.h"
#include "messaging/send_records.h"
#include "session/session.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;

namespace tolvane {

inline constexpr const char* kSendDetailsLine = "For more information and details take a look at the log";

// The send-message window: one email or one SMS for the contacts checked in
// the main window, sent in bulk by the messaging workers while the window
// stays responsive, with a time-stamped log that can be saved. Made once at
// start-up and shown without blocking while the main window is hidden.
class SendMessageWindow final : public QWidget {
  Q_OBJECT

public:
  static constexpr int kClientWidth = 377;
  static constexpr int kClientHeight = 568;
  static constexpr int kMaxSmsCharacters = 918;
  // Columns of both lists; the last holds the email or the cellphone.
  static constexpr int kAddressColumn = 3;
  // What became of each recipient of the last send: "sent", "failed: <why>"
  // or "not sent".
  static constexpr int kOutcomeColumn = 4;

  // Idle, running, or asked to abort and waiting for its workers to end.
  enum class SendState { Idle, Running, Aborting };

  // `network` is how the senders reach their servers: the defaults for the
  // program, the test peers' certificate and shorter waits in tests.
  explicit SendMessageWindow(Session& session, messaging::NetworkOptions network = {}, QWidget* parent = nullptr);
  ~SendMessageWindow() override;

  // Lists the contacts of `checkedContactIds` (in that order) that still
  // exist: in the email list those with an email, in the SMS list those with
  // a cellphone, all checked.
  void fillLists(const std::vector<std::int32_t>& checkedContactIds);

  void prepareToShow();
  void sendOrAbortEmail();
  void sendOrAbortSms();
  void clearEmail();
  void clearSms();
  void chooseOrRemoveAttachment();
  void saveLog();
  // Sends again to the recipients whose last send failed, and to them only.
  void retryFailedEmail();
  void retryFailedSms();
  // The recorded sends, to resume one or delete them.
  void showRecordedSends();
  // Sends the recorded send `sendId` to its waiting and failed recipients and
  // to the unknown ones at `unknownChosen`.
  void resumeRecordedSend(std::int32_t sendId, const std::vector<std::size_t>& unknownChosen) {
    resumeRecorded(sendId, unknownChosen, nullptr);
  }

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

  // False while a send of that kind runs and no abort has been asked.
  bool emailIdle() const { return m_emailState != SendState::Running; }
  bool smsIdle() const { return m_smsState != SendState::Running; }
  SendState emailState() const { return m_emailState; }
  SendState smsState() const { return m_smsState; }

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
  QWidget* buildEmailPage();
  QWidget* buildSmsPage();
  QGroupBox* buildLogGroup();
  void connectHandlers();
  void placeInMiddleOfDesktop();

  void updateEmailButtons();
  void updateSmsButtonsFromList();
  void updateSmsButtonsFromText();
  void checkCellphoneNumber();
  void updateSmsCounter();
  void showSmsCount();
  // Shows the message of the email or SMS page as the checked contacts get it.
  void previewMessage(bool email);
  // Sends the message of the email or SMS page, filled with the first checked
  // contact's fields, to the sender's own address or number only.
  void sendTestToMe(bool email);
  void finishTestSend(bool email);
  // The texts of the contact shown in `row` of `list`, as stored now.
  ContactTexts contactTextsOfRow(const QTreeWidget* list, int row) const;
  void refuseTabChangeWhileSending(int index);
  std::int32_t contactIdOfRow(const QTreeWidget* list, int row) const;
  // The checked rows of `list` as recipients of a new send, with their addresses or numbers.
  std::vector<messaging::NewRecipient> newRecipients(const QTreeWidget* list, const std::vector<int>& rows,
                                                     const std::vector<std::string>& addresses) const;
  // Records a new send in the store, its recipients waiting; the journal that
  // marks them as the send goes, or nothing (and the user told why) when the
  // store cannot record it.
  std::optional<messaging::JobJournal> recordNewSend(messaging::RecordedSend& send);
  std::optional<messaging::JobJournal> journalOf(const messaging::RecordedSend& send,
                                                 const std::vector<std::size_t>& positions);
  // As resumeRecordedSend; with `rowsOfPositions` (the list row of each
  // recipient of the send), a retry: to the failed recipients only, their
  // outcomes shown in those rows.
  void resumeRecorded(std::int32_t sendId, const std::vector<std::size_t>& unknownChosen,
                      const std::vector<int>* rowsOfPositions);
  void clearListOutcomes(bool email);
  // Start a send of recorded recipients, new or resumed. `rows` are their
  // rows in the list, shown from the list filling `filling` (-1: none shown).
  void startEmailSend(messaging::RecordedEmailJobs jobs, messaging::JobJournal journal, std::int32_t recordId,
                      std::vector<int> rows, int filling);
  void startSmsSend(messaging::RecordedSmsJobs jobs, messaging::JobJournal journal, std::int32_t recordId,
                    std::vector<int> rows, int filling);
  // "Resume..." while a recorded send has recipients left, else "Sends...".
  void updateRecordedSendsButton();

  void setEmailInputsEnabled(bool enabled);
  void setSmsInputsEnabled(bool enabled);
  void updateRetryButtons();
  messaging::SendCallbacks sendCallbacks(bool email);
  void startLog(std::size_t jobCount);
  void showExpectedEnd(std::chrono::milliseconds left);
  void resetProgress();
  void appendLog(const std::string& line);
  void stepProgress();
  // Tells the user of workers not made because of the live-worker limit.
  void tellRefusedWorkers(const messaging::WorkersStarted& workers);
  void finishEmailSend();
  void finishSmsSend();
  // After a send ended: true when a lock waited for it, which is now asked again.
  bool releaseWaitingLock();
  bool anySendAlive() const { return m_emailSend != nullptr || m_smsSend != nullptr; }
  bool sending() const { return m_emailState == SendState::Running || m_smsState == SendState::Running; }

  Session& m_session;
  const messaging::NetworkOptions m_network;

  // Where the workers' reports go: queued to this window, dropped once it is gone.
  class Outbox;
  std::shared_ptr<Outbox> m_outbox;

  SendState m_emailState = SendState::Idle;
  SendState m_smsState = SendState::Idle;
  // The current send of each kind, until its last worker has ended.
  std::unique_ptr<messaging::EmailSend> m_emailSend;
  std::unique_ptr<messaging::SmsSend> m_smsSend;
  // A test message to the sender, apart from the bulk sends.
  std::unique_ptr<messaging::EmailSend> m_testEmailSend;
  std::unique_ptr<messaging::SmsSend> m_testSmsSend;
  // The list rows each send goes to, valid while the list is not filled anew.
  std::vector<int> m_emailSendRows;
  std::vector<int> m_smsSendRows;
  int m_listFilling = 0;
  int m_emailSendFilling = -1;
  int m_smsSendFilling = -1;
  int m_shownTab = 0;
  bool m_lockWaiting = false;
  // The record of the last send of each kind, which a retry resumes.
  std::int32_t m_emailRecordId = 0;
  std::int32_t m_smsRecordId = 0;
  // The pace of the last send started, in messages a minute (0: none).
  int m_sendPace = 0;

  QGroupBox* m_messageGroup = nullptr;
  QTabWidget* m_pageTabs = nullptr;
  QWidget* m_emailPanel = nullptr;
  QWidget* m_smsPanel = nullptr;

  QLineEdit* m_senderNameEdit = nullptr;
  QLineEdit* m_emailSubjectEdit = nullptr;
  QRadioButton* m_sendOneEmailPerContactRadio = nullptr;
  QRadioButton* m_sendOneEmailToAllRadio = nullptr;
  QSplitter* m_horizontalSplitter = nullptr;
  QTreeWidget* m_emailContactList = nullptr;
  QPlainTextEdit* m_emailMessageEdit = nullptr;
  QLineEdit* m_attachmentEdit = nullptr;
  QPushButton* m_attachmentButton = nullptr;
  QPushButton* m_clearEmailButton = nullptr;
  QPushButton* m_sendEmailButton = nullptr;
  QPushButton* m_retryEmailButton = nullptr;
  QPushButton* m_previewEmailButton = nullptr;
  QPushButton* m_testEmailButton = nullptr;

  QLineEdit* m_yourCellphoneNumberEdit = nullptr;
  QLabel* m_yourCellphoneNumberHint = nullptr;
  QTreeWidget* m_smsContactList = nullptr;
  QLineEdit* m_smsCounterEdit = nullptr;
  QPlainTextEdit* m_smsEdit = nullptr;
  QPushButton* m_clearSmsButton = nullptr;
  QPushButton* m_sendSmsButton = nullptr;
  QPushButton* m_retrySmsButton = nullptr;
  QPushButton* m_previewSmsButton = nullptr;
  QPushButton* m_testSmsButton = nullptr;

  QGroupBox* m_logGroup = nullptr;
  QPlainTextEdit* m_logEdit = nullptr;
  QProgressBar* m_progressBar = nullptr;
  QPushButton* m_saveLogButton = nullptr;
  QPushButton* m_recordedSendsButton = nullptr;
  QPointer<QDialog> m_recordedSendsDialog;
  QPushButton* m_lockProgramButton = nullptr;
};

class MainWindow;
// The lock of `mainWindow` asks `sendWindow` first and clears it afterwards;
// the send window's lock button and its end of a waited-for send lock the
// main window.
void linkLocking(MainWindow& mainWindow, SendMessageWindow& sendWindow);

}  // namespace tolvane
