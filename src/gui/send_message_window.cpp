#include "gui/send_message_window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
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
#include <charconv>
#include <mutex>

#include "common/atomic_file.h"
#include "common/input_checks.h"
#include "common/user_interface.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "messaging/accounts.h"
#include "messaging/sms_text.h"
#include "messaging/smtp_sender.h"

namespace tolvane {
namespace {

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
    QString text = QStringLiteral("not sent");
    if (record.outcome == messaging::JobOutcome::Sent) text = QStringLiteral("sent");
    if (record.outcome == messaging::JobOutcome::Failed) text = QStringLiteral("failed: ") + toQ(record.reason);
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
  row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  row->setCheckState(0, Qt::Checked);
}

// "." as separator, the shortest form that reads back as the same number
// (up to 15 significant digits), whatever the locale.
std::string formatCost(double cost) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, cost, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  // Trailing zeros of the fraction carry nothing: 0.168000000000000 is 0.168.
  if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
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
}

// A send still running when the program ends is stopped: the transfers in
// flight are cut within about a second, and the sends end after their workers.
SendMessageWindow::~SendMessageWindow() {
  m_outbox->detach();
  if (m_emailSend) m_emailSend->requestStop();
  if (m_smsSend) m_smsSend->requestStop();
  m_emailSend.reset();
  m_smsSend.reset();
}

void SendMessageWindow::connectHandlers() {
  connect(m_emailContactList, &QTreeWidget::itemChanged, this, &SendMessageWindow::updateEmailButtons);
  connect(m_smsContactList, &QTreeWidget::itemChanged, this, &SendMessageWindow::updateSmsButtonsFromList);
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
}

void SendMessageWindow::placeInMiddleOfDesktop() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

// ---- Lists and showing ----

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
}

void SendMessageWindow::closeEvent(QCloseEvent* event) {
  if (sending()) {
    event->ignore();
    showMessage("Please abort the operation.");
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
  if (!isPhoneNumber(fromQ(m_yourCellphoneNumberEdit->text()))) {
    // Emptying is a change of its own, which applies the enabling rule.
    m_yourCellphoneNumberEdit->clear();
    showMessage(kCellphoneFieldMessage);
    return;
  }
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
    showMessage("An SMS text holds at most " + std::to_string(kMaxSmsCharacters) +
                " characters; the text past them was not taken.");
    return;
  }
  const messaging::SmsCount count = messaging::countSms(fromQ(text));
  m_smsCounterEdit->setText(
      QStringLiteral("%1 / %2 / %3").arg(count.totalUnits).arg(count.currentSmsUnits).arg(count.countSms));
  updateSmsButtonsFromText();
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

void SendMessageWindow::startLog(std::size_t jobCount) {
  m_logEdit->clear();
  m_progressBar->setRange(0, static_cast<int>(jobCount));
  m_progressBar->setValue(0);
}

void SendMessageWindow::appendLog(const std::string& line) { m_logEdit->appendPlainText(toQ(line)); }

void SendMessageWindow::stepProgress() { m_progressBar->setValue(m_progressBar->value() + 1); }

void SendMessageWindow::sendOrAbortEmail() {
  if (m_emailState == SendState::Aborting) return;
  if (m_emailState == SendState::Running) {
    // Idle only once the workers have ended: the button says so meanwhile.
    m_emailState = SendState::Aborting;
    if (m_emailSend) m_emailSend->requestStop();
    setEmailInputsEnabled(true);
    m_sendEmailButton->setEnabled(false);
    m_sendEmailButton->setText(QStringLiteral("Aborting..."));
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
  if (content.subject.empty() && !ui().askYesNo("Tolvane", "Send without a subject?")) return;
  if (content.body.empty() && !ui().askYesNo("Tolvane", "Send without a message?")) return;

  std::vector<std::string> addresses = checkedAddresses(m_emailContactList, m_emailSendRows);
  m_emailSendFilling = m_listFilling;
  messaging::SmtpAccount account = messaging::smtpAccountFrom(settings);
  // The sender's name as the window shows it, edited or not.
  account.senderName = fromQ(m_senderNameEdit->text());

  m_emailState = SendState::Running;
  clearOutcomes(m_emailContactList);
  setEmailInputsEnabled(false);
  m_retryEmailButton->setEnabled(false);
  startLog(content.oneToAll ? 1 : addresses.size());
  m_emailSend = std::make_unique<messaging::EmailSend>(m_session.workerCensus(), sendCallbacks(true), m_network);
  m_sendEmailButton->setText(QStringLiteral("Abort"));
  if (m_emailSend->start(std::move(account), std::move(content), std::move(addresses), settings.maxThreads) == 0) {
    QTimer::singleShot(0, this, &SendMessageWindow::finishEmailSend);
  }
}

void SendMessageWindow::retryFailedEmail() {
  if (m_emailState != SendState::Idle) return;
  checkOnlyFailed(m_emailContactList);
  updateEmailButtons();
  sendOrAbortEmail();
}

void SendMessageWindow::finishEmailSend() {
  if (!m_emailSend) return;
  const bool aborted = m_emailState == SendState::Aborting;
  const std::vector<messaging::JobRecord> records = m_emailSend->recipientRecords();
  const std::string stopReason = m_emailSend->stopReason();
  // Every worker has ended: this returns at once.
  m_emailSend.reset();
  if (m_emailSendFilling == m_listFilling) showOutcomes(m_emailContactList, m_emailSendRows, records);
  m_progressBar->setValue(0);
  m_emailState = SendState::Idle;
  m_sendEmailButton->setText(QStringLiteral("Send Email"));
  m_sendEmailButton->setEnabled(true);
  setEmailInputsEnabled(true);
  updateRetryButtons();
  showMessage(endOfSendText(aborted ? "Bulk email request aborted." : "Your bulk mail request has been done.", records,
                            stopReason));
}

// ---- SMS ----

void SendMessageWindow::sendOrAbortSms() {
  if (m_smsState == SendState::Aborting) return;
  if (m_smsState == SendState::Running) {
    m_smsState = SendState::Aborting;
    if (m_smsSend) m_smsSend->requestStop();
    setSmsInputsEnabled(true);
    m_sendSmsButton->setEnabled(false);
    m_sendSmsButton->setText(QStringLiteral("Aborting..."));
    return;
  }
  std::vector<std::string> parts = messaging::splitSms(fromQ(m_smsEdit->toPlainText()));
  std::vector<int> rows;
  std::vector<std::string> numbers = checkedAddresses(m_smsContactList, rows);
  const Settings& settings = m_session.settings();
  const std::size_t total = parts.size() * numbers.size();
  const double cost = settings.smsCost * static_cast<double>(total);
  if (total < 1) {
    showMessage("Zero total sms to send.");
    return;
  }
  if (!ui().askYesNo("SMS Bulk Confirmation", "You are going to send " + std::to_string(total) +
                                                  " with a total cost of " + formatCost(cost) +
                                                  "$\nDo you want to proceed ?")) {
    showMessage("Bulk SMS canceled");
    return;
  }
  messaging::SmsAccount account = messaging::smsAccountFrom(settings);
  // The sender's number as the window shows it, edited or not.
  account.sender = fromQ(m_yourCellphoneNumberEdit->text());
  m_smsSendRows = std::move(rows);
  m_smsSendFilling = m_listFilling;
  m_smsState = SendState::Running;
  clearOutcomes(m_smsContactList);
  setSmsInputsEnabled(false);
  m_retrySmsButton->setEnabled(false);
  startLog(numbers.size());
  m_smsSend = std::make_unique<messaging::SmsSend>(m_session.workerCensus(), sendCallbacks(false), m_network);
  m_sendSmsButton->setText(QStringLiteral("Abort"));
  if (m_smsSend->start(std::move(account), std::move(numbers), std::move(parts), settings.maxThreads) == 0) {
    QTimer::singleShot(0, this, &SendMessageWindow::finishSmsSend);
  }
}

void SendMessageWindow::retryFailedSms() {
  if (m_smsState != SendState::Idle) return;
  checkOnlyFailed(m_smsContactList);
  updateSmsButtonsFromList();
  sendOrAbortSms();
}

void SendMessageWindow::finishSmsSend() {
  if (!m_smsSend) return;
  const bool aborted = m_smsState == SendState::Aborting;
  const std::vector<messaging::JobRecord> records = m_smsSend->recipientRecords();
  const std::string stopReason = m_smsSend->stopReason();
  m_smsSend.reset();
  if (m_smsSendFilling == m_listFilling) showOutcomes(m_smsContactList, m_smsSendRows, records);
  m_progressBar->setValue(0);
  m_smsState = SendState::Idle;
  m_sendSmsButton->setText(QStringLiteral("Send SMS"));
  m_sendSmsButton->setEnabled(true);
  setSmsInputsEnabled(true);
  updateRetryButtons();
  showMessage(endOfSendText(aborted ? "Bulk SMS request aborted." : "Your bulk SMS request has been done.", records,
                            stopReason));
}

// ---- Texts, attachment and log ----

void SendMessageWindow::clearEmail() { m_emailMessageEdit->clear(); }

void SendMessageWindow::clearSms() { m_smsEdit->clear(); }

void SendMessageWindow::chooseOrRemoveAttachment() {
  if (!m_attachmentEdit->text().isEmpty()) {
    m_attachmentButton->setText(QStringLiteral("..."));
    m_attachmentEdit->clear();
    return;
  }
  const std::optional<QString> file = FileDialogs::openFile(this, QStringLiteral("Attach a file"), QString(), {});
  if (!file) {
    showMessage("Select a file to attach");
    return;
  }
  m_attachmentButton->setText(QStringLiteral("X"));
  m_attachmentEdit->setText(QFileInfo(*file).absoluteFilePath());
  // The end of a long path is what tells files apart.
  m_attachmentEdit->setCursorPosition(static_cast<int>(m_attachmentEdit->text().size()));
}

void SendMessageWindow::saveLog() {
  const std::optional<QString> file =
      FileDialogs::saveFile(this, QStringLiteral("Save log file as"), QStringLiteral("txt (*.txt)"), "txt");
  if (!file) return;
  std::string bytes;
  const QStringList lines = m_logEdit->toPlainText().split(QLatin1Char('\n'));
  if (!m_logEdit->toPlainText().isEmpty()) {
    for (const QString& line : lines) bytes += fromQ(line) + "\r\n";
  }
  writeFileAtomically(fromQ(*file), bytes);
}

}  // namespace tolvane
