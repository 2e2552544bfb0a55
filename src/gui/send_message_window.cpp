#include "gui/send_message_window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <mutex>

#include "common/atomic_file.h"
#include "common/input_checks.h"
#include "common/text.h"
#include "common/user_interface.h"
#include "gui/icons.h"
#include "gui/main_window.h"
#include "gui/message_preview_dialog.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"
#include "messaging/accounts.h"
#include "messaging/message_fields.h"
#include "messaging/send_pace.h"
#include "messaging/sms_text.h"
#include "messaging/smtp_sender.h"

namespace tolvane {
namespace {

// Says why the fields named in `parts` cannot be filled; false when they can.
bool refuseFields(const std::vector<messaging::MessagePart>& parts, bool oneMessageToAll) {
  const std::string refusal = messaging::fieldsRefusal(parts, oneMessageToAll);
  if (refusal.empty()) return false;
  showMessage(refusal);
  return true;
}

bool anyChecked(const QTreeWidget* list) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->checkState(0) == Qt::Checked) return true;
  }
  return false;
}

// The checked rows' addresses, and which rows they are.
std::vector<std::string> checkedAddresses(const QTreeWidget* list, std::vector<int>& rows) {
  std::vector<std::string> addresses;
  rows.clear();
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list->topLevelItem(i);
    if (row->checkState(0) != Qt::Checked) continue;
    addresses.push_back(fromQ(row->text(SendMessageWindow::kAddressColumn)));
    rows.push_back(i);
  }
  return addresses;
}

constexpr int kFailedRole = Qt::UserRole + 1;
constexpr int kContactIdRole = Qt::UserRole + 2;

void clearOutcomes(QTreeWidget* list) {
  const QSignalBlocker block(list);
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    list->topLevelItem(i)->setText(SendMessageWindow::kOutcomeColumn, QString());
    list->topLevelItem(i)->setData(SendMessageWindow::kOutcomeColumn, kFailedRole, false);
  }
}

void showOutcomes(QTreeWidget* list, const std::vector<int>& rows, const std::vector<messaging::JobRecord>& records) {
  const QSignalBlocker block(list);
  for (std::size_t i = 0; i < rows.size() && i < records.size(); ++i) {
    QTreeWidgetItem* row = list->topLevelItem(rows[i]);
    if (row == nullptr) continue;
    const messaging::JobRecord& record = records[i];
    QString text = QCoreApplication::translate("tolvane::SendMessageWindow", "not sent");
    if (record.outcome == messaging::JobOutcome::Sent)
      text = QCoreApplication::translate("tolvane::SendMessageWindow", "sent");
    if (record.outcome == messaging::JobOutcome::Failed)
      text = QCoreApplication::translate("tolvane::SendMessageWindow", "failed: %1").arg(toQ(record.reason));
    row->setText(SendMessageWindow::kOutcomeColumn, text);
    row->setToolTip(SendMessageWindow::kOutcomeColumn, text);
    row->setData(SendMessageWindow::kOutcomeColumn, kFailedRole, record.outcome == messaging::JobOutcome::Failed);
  }
}

bool anyFailed(const QTreeWidget* list) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->data(SendMessageWindow::kOutcomeColumn, kFailedRole).toBool()) return true;
  }
  return false;
}

// Checks the rows whose last send failed and unchecks the others.
void checkOnlyFailed(QTreeWidget* list) {
  const QSignalBlocker block(list);
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list->topLevelItem(i);
    row->setCheckState(
        0, row->data(SendMessageWindow::kOutcomeColumn, kFailedRole).toBool() ? Qt::Checked : Qt::Unchecked);
  }
}

// The message at the end of a send: the first line as it always was, then
// the counts, the reason that stopped the send, and where to read more.
std::string endOfSendText(const char* firstLine, const std::vector<messaging::JobRecord>& records,
                          const std::string& stopReason) {
  std::string text = std::string(firstLine) + "\n" + messaging::countsText(messaging::countOutcomes(records));
  if (!stopReason.empty())
    text += "\nThe send stopped after this failure, which would repeat for every job: " + stopReason;
  return text + "\n" + kSendDetailsLine;
}

void addRow(QTreeWidget* list, const Contact& contact, const std::string& address) {
  auto* row = new QTreeWidgetItem(
      list, QStringList{toQ(contact.name()), toQ(contact.surname()), toQ(contact.nickname()), toQ(address)});
  row->setData(0, kContactIdRole, contact.id());
  row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  row->setCheckState(0, Qt::Checked);
}

}  // namespace

// The workers hand their reports over here without waiting: each becomes a
// queued call to the window, and none is posted once the window is going.
class SendMessageWindow::Outbox {
public:
  explicit Outbox(QObject* receiver) : m_receiver(receiver) {}

  void post(std::function<void()> report) {
    std::lock_guard lock(m_mutex);
    if (m_receiver != nullptr) QMetaObject::invokeMethod(m_receiver, std::move(report), Qt::QueuedConnection);
  }
  // After this no report is posted; those already queued go with the window.
  void detach() {
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
  }

private:
  std::mutex m_mutex;
  QObject* m_receiver;
};

SendMessageWindow::SendMessageWindow(Session& session, messaging::NetworkOptions network, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_session(session),
      m_network(std::move(network)),
      m_outbox(std::make_shared<Outbox>(this)) {
  buildLayout();
  connectHandlers();
  placeInMiddleOfDesktop();
  // Escape closes, as in every window; a running send refuses it as it refuses the title bar.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
  // Enter in a one-line box sends, as a dialog's default button does (the
  // message boxes take it as a line break). Never while a send runs: the
  // button aborts then, and a stray Enter must not stop a send.
  const auto sendOnEnter = [this](QLineEdit* edit, QPushButton* button, bool email) {
    connect(edit, &QLineEdit::returnPressed, this, [this, button, email] {
      if ((email ? emailIdle() : smsIdle()) && button->isEnabled()) button->click();
    });
  };
  sendOnEnter(m_senderNameEdit, m_sendEmailButton, true);
  sendOnEnter(m_emailSubjectEdit, m_sendEmailButton, true);
  sendOnEnter(m_yourCellphoneNumberEdit, m_sendSmsButton, false);
  m_sendEmailButton->setDefault(true);
  m_sendSmsButton->setDefault(true);
}

// A send still running when the program ends is stopped: the transfers in
// flight are cut within about a second, and the sends end after their workers.
SendMessageWindow::~SendMessageWindow() {
  m_outbox->detach();
  if (m_emailSend) m_emailSend->requestStop();
  if (m_smsSend) m_smsSend->requestStop();
  if (m_testEmailSend) m_testEmailSend->requestStop();
  if (m_testSmsSend) m_testSmsSend->requestStop();
  m_emailSend.reset();
  m_smsSend.reset();
  m_testEmailSend.reset();
  m_testSmsSend.reset();
}

void SendMessageWindow::connectHandlers() {
  connect(m_emailContactList, &QTreeWidget::itemChanged, this, &SendMessageWindow::updateEmailButtons);
  connect(m_smsContactList, &QTreeWidget::itemChanged, this, &SendMessageWindow::updateSmsButtonsFromList);
  connect(m_smsContactList, &QTreeWidget::itemChanged, this, &SendMessageWindow::showSmsCount);
  connect(m_recordedSendsButton, &QPushButton::clicked, this, &SendMessageWindow::showRecordedSends);
  connect(m_smsEdit, &QPlainTextEdit::textChanged, this, &SendMessageWindow::updateSmsCounter);
  connect(m_yourCellphoneNumberEdit, &QLineEdit::textChanged, this, &SendMessageWindow::checkCellphoneNumber);
  connect(m_pageTabs, &QTabWidget::currentChanged, this, &SendMessageWindow::refuseTabChangeWhileSending);
  connect(m_sendEmailButton, &QPushButton::clicked, this, [this] { runGuarded([this] { sendOrAbortEmail(); }); });
  connect(m_sendSmsButton, &QPushButton::clicked, this, [this] { runGuarded([this] { sendOrAbortSms(); }); });
  connect(m_clearEmailButton, &QPushButton::clicked, this, &SendMessageWindow::clearEmail);
  connect(m_clearSmsButton, &QPushButton::clicked, this, &SendMessageWindow::clearSms);
  connect(m_attachmentButton, &QPushButton::clicked, this, &SendMessageWindow::chooseOrRemoveAttachment);
  connect(m_saveLogButton, &QPushButton::clicked, this, [this] { runGuarded([this] { saveLog(); }); });
  connect(m_retryEmailButton, &QPushButton::clicked, this, [this] { runGuarded([this] { retryFailedEmail(); }); });
  connect(m_retrySmsButton, &QPushButton::clicked, this, [this] { runGuarded([this] { retryFailedSms(); }); });
  connect(m_lockProgramButton, &QPushButton::clicked, this, &SendMessageWindow::lockRequested);
  connect(m_previewEmailButton, &QPushButton::clicked, this, [this] { previewMessage(true); });
  connect(m_previewSmsButton, &QPushButton::clicked, this, [this] { previewMessage(false); });
  connect(m_testEmailButton, &QPushButton::clicked, this, [this] { runGuarded([this] { sendTestToMe(true); }); });
  connect(m_testSmsButton, &QPushButton::clicked, this, [this] { runGuarded([this] { sendTestToMe(false); }); });
}

void SendMessageWindow::placeInMiddleOfDesktop() { centreOnDesktop(*this); }

// ---- Lists and showing ----

ContactTexts SendMessageWindow::contactTextsOfRow(const QTreeWidget* list, int row) const {
  const QTreeWidgetItem* item = list->topLevelItem(row);
  if (item == nullptr) return {};
  const std::optional<Contact> contact = m_session.store().contactById(item->data(0, kContactIdRole).toInt());
  return contact ? contact->texts() : ContactTexts{};
}

std::vector<messaging::NewRecipient> SendMessageWindow::newRecipients(const QTreeWidget* list,
                                                                      const std::vector<int>& rows,
                                                                      const std::vector<std::string>& addresses) const {
  std::vector<messaging::NewRecipient> recipients;
  recipients.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    recipients.push_back({contactIdOfRow(list, rows[i]), addresses[i], contactTextsOfRow(list, rows[i])});
  }
  return recipients;
}

std::int32_t SendMessageWindow::contactIdOfRow(const QTreeWidget* list, int row) const {
  const QTreeWidgetItem* item = list->topLevelItem(row);
  return item == nullptr ? 0 : item->data(0, kContactIdRole).toInt();
}

void SendMessageWindow::fillLists(const std::vector<std::int32_t>& checkedContactIds) {
  const QSignalBlocker blockEmail(m_emailContactList);
  const QSignalBlocker blockSms(m_smsContactList);
  m_emailContactList->clear();
  m_smsContactList->clear();
  // Rows of a send still ending are not these rows.
  ++m_listFilling;
  for (const std::int32_t id : checkedContactIds) {
    const std::optional<Contact> contact = m_session.store().contactById(id);
    if (!contact) continue;
    if (!contact->email().empty()) addRow(m_emailContactList, *contact, contact->email());
    if (!contact->mobileTelephone().empty()) addRow(m_smsContactList, *contact, contact->mobileTelephone());
  }
}

void SendMessageWindow::showEvent(QShowEvent* event) {
  if (!event->spontaneous() && !m_session.settings().windowSendGeometry.empty())
    restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(m_session.settings().windowSendGeometry)));
  QWidget::showEvent(event);
  if (!event->spontaneous()) prepareToShow();
}

void SendMessageWindow::prepareToShow() {
  m_senderNameEdit->setText(toQ(m_session.settings().senderName));
  m_yourCellphoneNumberEdit->setText(toQ(m_session.settings().smsSenderTelephone));
  updateEmailButtons();
  updateSmsButtonsFromList();
  m_logEdit->clear();
  m_saveLogButton->setEnabled(false);
  updateRetryButtons();
  updateRecordedSendsButton();
}

void SendMessageWindow::closeEvent(QCloseEvent* event) {
  if (sending()) {
    event->ignore();
    showMessage(fromQ(tr("Please abort the operation.")));
    return;
  }
  event->accept();
  m_session.settings().windowSendGeometry = saveGeometry().toBase64().toStdString();
  emit closed();
}

void SendMessageWindow::refuseTabChangeWhileSending(int index) {
  if (sending() && index != m_shownTab) {
    const QSignalBlocker block(m_pageTabs);
    m_pageTabs->setCurrentIndex(m_shownTab);
    return;
  }
  m_shownTab = index;
}

// ---- Enabling rules: each applied by its own change, the latest deciding ----

void SendMessageWindow::updateEmailButtons() {
  if (m_emailState != SendState::Idle) return;
  const bool any = anyChecked(m_emailContactList);
  m_sendEmailButton->setEnabled(any);
  m_clearEmailButton->setEnabled(any);
}

void SendMessageWindow::updateSmsButtonsFromList() {
  if (m_smsState != SendState::Idle) return;
  const bool any = anyChecked(m_smsContactList);
  m_sendSmsButton->setEnabled(any);
  m_clearSmsButton->setEnabled(any);
}

void SendMessageWindow::updateSmsButtonsFromText() {
  if (m_smsState != SendState::Idle) return;
  const bool ready = !m_smsEdit->toPlainText().isEmpty() && !m_yourCellphoneNumberEdit->text().isEmpty();
  m_sendSmsButton->setEnabled(ready);
  m_clearSmsButton->setEnabled(ready);
}

void SendMessageWindow::checkCellphoneNumber() {
  // Typed keys are guarded as they come; a number set whole (the stored one)
  // may still be refused: it stays in view with the reason, and no SMS is sent from it.
  if (!isPhoneNumber(fromQ(m_yourCellphoneNumberEdit->text()))) {
    m_yourCellphoneNumberHint->setText(toQ(kCellphoneFieldMessage));
    m_sendSmsButton->setEnabled(false);
    return;
  }
  m_yourCellphoneNumberHint->clear();
  updateSmsButtonsFromText();
}

void SendMessageWindow::updateSmsCounter() {
  const QString text = m_smsEdit->toPlainText();
  if (text.size() > kMaxSmsCharacters) {
    // Counted in characters, so a pasted emoji is never cut in half.
    qsizetype keep = kMaxSmsCharacters;
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    m_smsEdit->setPlainText(text.left(keep));
    m_smsEdit->moveCursor(QTextCursor::End);
    showMessage(
        fromQ(tr("An SMS text holds at most %1 characters; the text past them was not taken.").arg(kMaxSmsCharacters)));
    return;
  }
  showSmsCount();
  updateSmsButtonsFromText();
}

// A text naming fields is counted as the first checked contact gets it, so
// the count follows the ticks too.
void SendMessageWindow::showSmsCount() {
  std::string counted = fromQ(m_smsEdit->toPlainText());
  if (messaging::fieldNamesIn(counted).any()) {
    std::vector<int> rows;
    checkedAddresses(m_smsContactList, rows);
    if (!rows.empty()) counted = messaging::fillFields(counted, contactTextsOfRow(m_smsContactList, rows.front()));
  }
  const messaging::SmsCount count = messaging::countSms(counted);
  m_smsCounterEdit->setText(
      QStringLiteral("%1 / %2 / %3").arg(count.totalUnits).arg(count.currentSmsUnits).arg(count.countSms));
}

// ---- Email ----

void SendMessageWindow::setEmailInputsEnabled(bool enabled) {
  for (QWidget* input : std::initializer_list<QWidget*>{
           m_senderNameEdit, m_emailSubjectEdit, m_sendOneEmailPerContactRadio, m_sendOneEmailToAllRadio,
           m_emailContactList, m_emailMessageEdit, m_attachmentButton, m_clearEmailButton, m_saveLogButton}) {
    input->setEnabled(enabled);
  }
}

void SendMessageWindow::setSmsInputsEnabled(bool enabled) {
  for (QWidget* input : std::initializer_list<QWidget*>{m_yourCellphoneNumberEdit, m_smsContactList, m_smsEdit,
                                                        m_clearSmsButton, m_saveLogButton}) {
    input->setEnabled(enabled);
  }
}

void SendMessageWindow::updateRetryButtons() {
  m_retryEmailButton->setEnabled(m_emailState == SendState::Idle && anyFailed(m_emailContactList));
  m_retrySmsButton->setEnabled(m_smsState == SendState::Idle && anyFailed(m_smsContactList));
}

// Every callback runs on this window's thread, as a queued call the worker
// does not wait for.
messaging::SendCallbacks SendMessageWindow::sendCallbacks(bool email) {
  messaging::SendCallbacks callbacks;
  callbacks.post = [outbox = m_outbox](std::function<void()> report) { outbox->post(std::move(report)); };
  callbacks.appendLog = [this](const std::string& line) { appendLog(line); };
  callbacks.stepProgress = [this] { stepProgress(); };
  callbacks.allWorkersEnded = [this, email] {
    if (email) {
      finishEmailSend();
    } else {
      finishSmsSend();
    }
  };
  return callbacks;
}

void SendMessageWindow::tellRefusedWorkers(const messaging::WorkersStarted& workers) {
  if (workers.refused > 0) showMessage(fromQ(tr("Max object instances reached. (%1)").arg(workers.limit)));
}

void SendMessageWindow::startLog(std::size_t jobCount) {
  m_logEdit->clear();
  m_progressBar->setRange(0, static_cast<int>(jobCount));
  m_progressBar->setValue(0);
  m_sendPace = m_session.settings().messagesPerMinute;
  showExpectedEnd(messaging::paceDuration(jobCount, m_sendPace));
}

// With a pace, the progress tells when the send should end: the messages
// left, one interval apart from now.
void SendMessageWindow::showExpectedEnd(std::chrono::milliseconds left) {
  if (m_sendPace <= 0) {
    m_progressBar->setTextVisible(false);
    return;
  }
  const QDateTime end = QDateTime::currentDateTime().addMSecs(left.count());
  const QString time = QLocale().toString(end.time(), QLocale::ShortFormat);
  const QString format = tr("%v of %m, expected end %1").arg(time);
  m_progressBar->setFormat(format);
  // Wide enough for the text on one line, whatever the count.
  const QString widest = QString(format)
                             .replace(QStringLiteral("%v"), QString::number(m_progressBar->maximum()))
                             .replace(QStringLiteral("%m"), QString::number(m_progressBar->maximum()));
  m_progressBar->setMinimumWidth(m_progressBar->fontMetrics().horizontalAdvance(widest) + 24);
  m_progressBar->setTextVisible(true);
}

void SendMessageWindow::resetProgress() {
  m_progressBar->setValue(0);
  m_progressBar->setTextVisible(false);
}

void SendMessageWindow::appendLog(const std::string& line) { m_logEdit->appendPlainText(toQ(line)); }

void SendMessageWindow::stepProgress() {
  m_progressBar->setValue(m_progressBar->value() + 1);
  const int left = m_progressBar->maximum() - m_progressBar->value();
  if (m_sendPace > 0 && left >= 0) showExpectedEnd(messaging::paceInterval(m_sendPace) * left);
}

void SendMessageWindow::sendOrAbortEmail() {
  if (m_emailState == SendState::Aborting) return;
  // A lock waits for the sends to end: no new one starts meanwhile.
  if (m_lockWaiting && m_emailState == SendState::Idle) return;
  if (m_emailState == SendState::Running) {
    // Idle only once the workers have ended: the button says so meanwhile.
    m_emailState = SendState::Aborting;
    if (m_emailSend) m_emailSend->requestStop();
    setEmailInputsEnabled(true);
    m_sendEmailButton->setEnabled(false);
    m_sendEmailButton->setText(tr("Aborting..."));
    return;
  }
  const Settings& settings = m_session.settings();
  messaging::EmailContent content;
  content.subject = fromQ(m_emailSubjectEdit->text());
  content.body = fromQ(m_emailMessageEdit->toPlainText());
  content.attachmentPath = fromQ(m_attachmentEdit->text());
  content.oneToAll = m_sendOneEmailToAllRadio->isChecked();
  if (!content.attachmentPath.empty()) {
    if (const auto problem = messaging::attachmentProblem(content.attachmentPath)) {
      std::string text = *problem + ". Nothing was sent: choose the file again or remove the attachment.";
      text[0] = 'T';
      showMessage(text);
      return;
    }
  }
  if (refuseFields({{content.subject, "the subject"}, {content.body, "the message"}}, content.oneToAll)) return;
  if (const auto problem = messaging::accountSecurityProblem(messaging::smtpAccountFrom(settings))) {
    showMessage(*problem + ".");
    return;
  }
  if (content.subject.empty() && !ui().askYesNo("Tolvane", fromQ(tr("Send without a subject?")))) return;
  if (content.body.empty() && !ui().askYesNo("Tolvane", fromQ(tr("Send without a message?")))) return;

  std::vector<int> rows;
  std::vector<std::string> addresses = checkedAddresses(m_emailContactList, rows);
  messaging::RecordedSend record =
      messaging::newEmailRecord(content, newRecipients(m_emailContactList, rows, addresses));
  std::optional<messaging::JobJournal> journal = recordNewSend(record);
  if (!journal) return;
  // Sent as recorded: filled for each contact when the texts name a field.
  startEmailSend(messaging::emailJobsOf(record, messaging::allPositions(record)), std::move(*journal), record.id,
                 std::move(rows), m_listFilling);
}

void SendMessageWindow::retryFailedEmail() {
  if (m_emailState != SendState::Idle) return;
  checkOnlyFailed(m_emailContactList);
  updateEmailButtons();
  // The recorded send goes on, so that it keeps the truth of every recipient.
  if (m_emailRecordId != 0 && m_emailSendFilling == m_listFilling) {
    const std::vector<int> rows = m_emailSendRows;
    resumeRecorded(m_emailRecordId, {}, &rows);
    return;
  }
  sendOrAbortEmail();
}

void SendMessageWindow::clearListOutcomes(bool email) { clearOutcomes(email ? m_emailContactList : m_smsContactList); }

void SendMessageWindow::finishEmailSend() {
  if (!m_emailSend) return;
  const bool aborted = m_emailState == SendState::Aborting;
  const std::vector<messaging::JobRecord> records = m_emailSend->recipientRecords();
  const std::string stopReason = m_emailSend->stopReason();
  // Every worker has ended: this returns at once.
  m_emailSend.reset();
  if (m_emailSendFilling == m_listFilling) showOutcomes(m_emailContactList, m_emailSendRows, records);
  resetProgress();
  m_emailState = SendState::Idle;
  m_sendEmailButton->setText(tr("Send Email"));
  m_sendEmailButton->setEnabled(true);
  setEmailInputsEnabled(true);
  updateRetryButtons();
  updateRecordedSendsButton();
  if (releaseWaitingLock()) return;
  showMessage(endOfSendText(aborted ? "Bulk email request aborted." : "Your bulk mail request has been done.", records,
                            stopReason));
}

// ---- SMS ----

void SendMessageWindow::sendOrAbortSms() {
  if (m_smsState == SendState::Aborting) return;
  if (m_lockWaiting && m_smsState == SendState::Idle) return;
  if (m_smsState == SendState::Running) {
    m_smsState = SendState::Aborting;
    if (m_smsSend) m_smsSend->requestStop();
    setSmsInputsEnabled(true);
    m_sendSmsButton->setEnabled(false);
    m_sendSmsButton->setText(tr("Aborting..."));
    return;
  }
  const std::string text = fromQ(m_smsEdit->toPlainText());
  if (refuseFields({{text, "the message"}}, false)) return;
  std::vector<int> rows;
  std::vector<std::string> numbers = checkedAddresses(m_smsContactList, rows);
  messaging::RecordedSend record = messaging::newSmsRecord(text, newRecipients(m_smsContactList, rows, numbers));
  // The parts each number gets, counted after its fields are filled.
  messaging::RecordedSmsJobs jobs = messaging::smsJobsOf(record, messaging::allPositions(record));
  std::size_t total = 0;
  for (const std::vector<std::string>& parts : jobs.parts) total += parts.size();
  const Settings& settings = m_session.settings();
  // The parts of every number are summed above, so the bill counts them as one number's.
  const messaging::SmsBill bill = messaging::smsBill(settings.smsCost, total, 1);
  if (total < 1) {
    showMessage(fromQ(tr("Zero total sms to send.")));
    return;
  }
  if (!ui().askYesNo(fromQ(tr("SMS Bulk Confirmation")),
                     fromQ(tr("You are going to send %1 with a total cost of %2$\nDo you want to proceed ?")
                               .arg(total)
                               .arg(toQ(formatDecimal(bill.cost)))))) {
    showMessage(fromQ(tr("Bulk SMS canceled")));
    return;
  }
  std::optional<messaging::JobJournal> journal = recordNewSend(record);
  if (!journal) return;
  startSmsSend(std::move(jobs), std::move(*journal), record.id, std::move(rows), m_listFilling);
}

void SendMessageWindow::retryFailedSms() {
  if (m_smsState != SendState::Idle) return;
  checkOnlyFailed(m_smsContactList);
  updateSmsButtonsFromList();
  if (m_smsRecordId != 0 && m_smsSendFilling == m_listFilling) {
    const std::vector<int> rows = m_smsSendRows;
    resumeRecorded(m_smsRecordId, {}, &rows);
    return;
  }
  sendOrAbortSms();
}

void SendMessageWindow::finishSmsSend() {
  if (!m_smsSend) return;
  const bool aborted = m_smsState == SendState::Aborting;
  const std::vector<messaging::JobRecord> records = m_smsSend->recipientRecords();
  const std::string stopReason = m_smsSend->stopReason();
  m_smsSend.reset();
  if (m_smsSendFilling == m_listFilling) showOutcomes(m_smsContactList, m_smsSendRows, records);
  resetProgress();
  m_smsState = SendState::Idle;
  m_sendSmsButton->setText(tr("Send SMS"));
  m_sendSmsButton->setEnabled(true);
  setSmsInputsEnabled(true);
  updateRetryButtons();
  updateRecordedSendsButton();
  if (releaseWaitingLock()) return;
  showMessage(endOfSendText(aborted ? "Bulk SMS request aborted." : "Your bulk SMS request has been done.", records,
                            stopReason));
}

// ---- Lock ----

LockReadiness SendMessageWindow::prepareForLock(LockTrigger trigger) {
  if (!anySendAlive()) return LockReadiness::Ready;
  if (m_lockWaiting) return LockReadiness::Later;
  if (trigger == LockTrigger::ByHand && sending()) {
    if (!ui().askYesNo("Tolvane", fromQ(tr("A message is being sent. Abort the send and lock the program?"))))
      return LockReadiness::Refused;
    if (m_emailState == SendState::Running) sendOrAbortEmail();
    if (m_smsState == SendState::Running) sendOrAbortSms();
  }
  m_lockWaiting = true;
  return LockReadiness::Later;
}

// The end of a send the lock waited for is not shown: the window is cleared
// by the lock that follows at once.
bool SendMessageWindow::releaseWaitingLock() {
  if (!m_lockWaiting) return false;
  if (anySendAlive()) return true;
  m_lockWaiting = false;
  emit readyToLock();
  return true;
}

void SendMessageWindow::clearForLock() {
  m_lockWaiting = false;
  if (m_recordedSendsDialog) m_recordedSendsDialog->close();
  {
    const QSignalBlocker blockEmail(m_emailContactList);
    const QSignalBlocker blockSms(m_smsContactList);
    m_emailContactList->clear();
    m_smsContactList->clear();
  }
  ++m_listFilling;
  m_emailSendRows.clear();
  m_smsSendRows.clear();
  m_logEdit->clear();
  resetProgress();
  m_saveLogButton->setEnabled(false);
  updateEmailButtons();
  updateSmsButtonsFromList();
  updateRetryButtons();
  if (isVisible()) {
    hide();
    emit closed();
  }
}

void linkLocking(MainWindow& mainWindow, SendMessageWindow& sendWindow) {
  mainWindow.setLockGuard([&sendWindow](LockTrigger trigger) { return sendWindow.prepareForLock(trigger); });
  QObject::connect(&sendWindow, &SendMessageWindow::lockRequested, &mainWindow,
                   [&mainWindow] { runGuarded([&] { mainWindow.requestLock(LockTrigger::ByHand); }); });
  // Nothing sends any more, so the guard now answers ready.
  QObject::connect(&sendWindow, &SendMessageWindow::readyToLock, &mainWindow,
                   [&mainWindow] { runGuarded([&] { mainWindow.requestLock(LockTrigger::Automatic); }); });
  QObject::connect(&mainWindow, &MainWindow::programLocked, &sendWindow, &SendMessageWindow::clearForLock);
}

// ---- Test message to the sender ----

void SendMessageWindow::sendTestToMe(bool email) {
  if (email ? m_testEmailSend != nullptr : m_testSmsSend != nullptr) return;
  QTreeWidget* list = email ? m_emailContactList : m_smsContactList;
  std::vector<int> rows;
  checkedAddresses(list, rows);
  // Filled with the first checked contact; with none, every field is empty.
  const ContactTexts texts = rows.empty() ? ContactTexts{} : contactTextsOfRow(list, rows.front());
  const Settings& settings = m_session.settings();
  messaging::SendCallbacks callbacks;
  callbacks.post = [outbox = m_outbox](std::function<void()> report) { outbox->post(std::move(report)); };
  callbacks.appendLog = [this](const std::string& line) { appendLog(line); };
  callbacks.allWorkersEnded = [this, email] { finishTestSend(email); };
  if (email) {
    const std::string subject = fromQ(m_emailSubjectEdit->text());
    const std::string body = fromQ(m_emailMessageEdit->toPlainText());
    if (refuseFields({{subject, "the subject"}, {body, "the message"}}, false)) return;
    messaging::SmtpAccount account = messaging::smtpAccountFrom(settings);
    account.senderName = fromQ(m_senderNameEdit->text());
    if (const auto problem = messaging::accountSecurityProblem(account)) {
      showMessage(*problem + ".");
      return;
    }
    messaging::EmailContent content;
    content.subject = messaging::fillFields(subject, texts);
    content.body = messaging::fillFields(body, texts);
    content.attachmentPath = fromQ(m_attachmentEdit->text());
    content.oneToAll = false;
    m_testEmailButton->setEnabled(false);
    m_testEmailSend = std::make_unique<messaging::EmailSend>(m_session.workerCensus(), callbacks, m_network);
    const std::string me = settings.senderEmail;
    const messaging::WorkersStarted workers = m_testEmailSend->start(std::move(account), std::move(content), {me}, 1);
    tellRefusedWorkers(workers);
    if (workers.started == 0) QTimer::singleShot(0, this, [this] { finishTestSend(true); });
    return;
  }
  const std::string text = fromQ(m_smsEdit->toPlainText());
  if (refuseFields({{text, "the message"}}, false)) return;
  messaging::SmsAccount account = messaging::smsAccountFrom(settings);
  account.sender = fromQ(m_yourCellphoneNumberEdit->text());
  const std::string me = account.sender;
  m_testSmsButton->setEnabled(false);
  m_testSmsSend = std::make_unique<messaging::SmsSend>(m_session.workerCensus(), callbacks, m_network);
  const messaging::WorkersStarted workers =
      m_testSmsSend->start(std::move(account), {me}, messaging::splitSms(messaging::fillFields(text, texts)), 1);
  tellRefusedWorkers(workers);
  if (workers.started == 0) QTimer::singleShot(0, this, [this] { finishTestSend(false); });
}

void SendMessageWindow::finishTestSend(bool email) {
  std::vector<messaging::JobRecord> records;
  std::string to;
  if (email && m_testEmailSend) {
    records = m_testEmailSend->recipientRecords();
    m_testEmailSend.reset();
    to = m_session.settings().senderEmail;
    m_testEmailButton->setEnabled(true);
  } else if (!email && m_testSmsSend) {
    records = m_testSmsSend->recipientRecords();
    m_testSmsSend.reset();
    to = fromQ(m_yourCellphoneNumberEdit->text());
    m_testSmsButton->setEnabled(true);
  } else {
    return;
  }
  const messaging::JobRecord record = records.empty() ? messaging::JobRecord{} : records.front();
  if (record.outcome == messaging::JobOutcome::Sent) {
    showMessage(fromQ(tr("The test message to %1 was sent.").arg(toQ(to))));
  } else if (record.outcome == messaging::JobOutcome::Failed) {
    showMessage(fromQ(tr("The test message to %1 failed: %2").arg(toQ(to), toQ(record.reason))));
  } else {
    showMessage(fromQ(tr("The test message to %1 was not sent.").arg(toQ(to))));
  }
}

// ---- Texts, attachment and log ----

void SendMessageWindow::previewMessage(bool email) {
  QTreeWidget* list = email ? m_emailContactList : m_smsContactList;
  std::vector<int> rows;
  const std::vector<std::string> addresses = checkedAddresses(list, rows);
  if (rows.empty()) {
    showMessage(fromQ(tr("Check a contact to preview the message.")));
    return;
  }
  const std::string subject = email ? fromQ(m_emailSubjectEdit->text()) : std::string();
  const std::string text = fromQ(email ? m_emailMessageEdit->toPlainText() : m_smsEdit->toPlainText());
  std::vector<MessagePreviewDialog::Entry> entries;
  std::size_t first = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ContactTexts texts = contactTextsOfRow(list, rows[i]);
    MessagePreviewDialog::Entry entry;
    entry.recipient = texts[static_cast<std::size_t>(ContactField::Name)];
    const std::string& surname = texts[static_cast<std::size_t>(ContactField::Surname)];
    if (!surname.empty()) entry.recipient.append(entry.recipient.empty() ? "" : " ").append(surname);
    entry.recipient.append(email ? " <" : " ").append(addresses[i]).append(email ? ">" : "");
    bool emptySubject = false;
    bool emptyText = false;
    entry.subject = messaging::fillFields(subject, texts, &emptySubject);
    entry.text = messaging::fillFields(text, texts, &emptyText);
    entry.emptyField = emptySubject || emptyText;
    entries.push_back(std::move(entry));
    // The selected contact first, when it is checked.
    if (list->currentItem() != nullptr && list->currentItem() == list->topLevelItem(rows[i])) first = i;
  }
  auto* dialog = new MessagePreviewDialog(std::move(entries), first, email, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void SendMessageWindow::clearEmail() { m_emailMessageEdit->clear(); }

void SendMessageWindow::clearSms() { m_smsEdit->clear(); }

void SendMessageWindow::chooseOrRemoveAttachment() {
  if (!m_attachmentEdit->text().isEmpty()) {
    m_attachmentButton->setText(QStringLiteral("..."));
    m_attachmentEdit->clear();
    return;
  }
  const std::optional<QString> file = FileDialogs::openFile(this, tr("Attach a file"), QString(), {});
  if (!file) {
    showMessage(fromQ(tr("Select a file to attach")));
    return;
  }
  m_attachmentButton->setText(QStringLiteral("X"));
  m_attachmentEdit->setText(QFileInfo(*file).absoluteFilePath());
  // The end of a long path is what tells files apart.
  m_attachmentEdit->setCursorPosition(static_cast<int>(m_attachmentEdit->text().size()));
}

void SendMessageWindow::saveLog() {
  const std::optional<QString> file = FileDialogs::saveFile(this, tr("Save log file as"), tr("txt (*.txt)"), "txt");
  if (!file) return;
  std::string bytes;
  const QStringList lines = m_logEdit->toPlainText().split(QLatin1Char('\n'));
  if (!m_logEdit->toPlainText().isEmpty()) {
    for (const QString& line : lines) bytes += fromQ(line) + "\r\n";
  }
  writeFileAtomically(fromQ(*file), bytes);
}

}  // namespace tolvane
