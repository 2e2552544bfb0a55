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
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <charconv>

#include "common/atomic_file.h"
#include "common/input_checks.h"
#include "common/user_interface.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "messaging/sms_text.h"

namespace tolvane {
namespace {

bool anyChecked(const QTreeWidget* list) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->checkState(0) == Qt::Checked) return true;
  }
  return false;
}

std::vector<std::string> checkedAddresses(const QTreeWidget* list) {
  std::vector<std::string> addresses;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list->topLevelItem(i);
    if (row->checkState(0) == Qt::Checked) addresses.push_back(fromQ(row->text(SendMessageWindow::kAddressColumn)));
  }
  return addresses;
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

SendMessageWindow::SendMessageWindow(Session& session, messaging::NetworkOptions network, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session), m_network(std::move(network)) {
  buildLayout();
  connectHandlers();
  placeInMiddleOfDesktop();
}

// A send still running when the program ends is stopped; its workers finish
// the job they hold, and their hand-overs are still served while they do.
SendMessageWindow::~SendMessageWindow() {
  if (m_emailSend) m_emailSend->requestStop();
  if (m_smsSend) m_smsSend->requestStop();
  while ((m_emailSend && m_emailSend->running()) || (m_smsSend && m_smsSend->running())) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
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
  for (const std::int32_t id : checkedContactIds) {
    const std::optional<Contact> contact = m_session.store().contactById(id);
    if (!contact) continue;
    if (!contact->email().empty()) addRow(m_emailContactList, *contact, contact->email());
    if (!contact->mobileTelephone().empty()) addRow(m_smsContactList, *contact, contact->mobileTelephone());
  }
}

void SendMessageWindow::showEvent(QShowEvent* event) {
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
}

void SendMessageWindow::closeEvent(QCloseEvent* event) {
  if (sending()) {
    event->ignore();
    showMessage("Please abort the operation.");
    return;
  }
  event->accept();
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
  if (!m_emailIdle) return;
  const bool any = anyChecked(m_emailContactList);
  m_sendEmailButton->setEnabled(any);
  m_clearEmailButton->setEnabled(any);
}

void SendMessageWindow::updateSmsButtonsFromList() {
  if (!m_smsIdle) return;
  const bool any = anyChecked(m_smsContactList);
  m_sendSmsButton->setEnabled(any);
  m_clearSmsButton->setEnabled(any);
}

void SendMessageWindow::updateSmsButtonsFromText() {
  if (!m_smsIdle) return;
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

messaging::SendCallbacks SendMessageWindow::sendCallbacks(bool email) {
  messaging::SendCallbacks callbacks;
  callbacks.appendLog = [this](const std::string& line) { appendLog(line); };
  callbacks.stepProgress = [this] { stepProgress(); };
  // Queued: the send is destroyed at its end, and the worker that reports
  // the end is still returning from this call.
  callbacks.allWorkersEnded = [this, email] {
    QTimer::singleShot(0, this, email ? &SendMessageWindow::finishEmailSend : &SendMessageWindow::finishSmsSend);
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
  if (!m_emailIdle) {
    m_emailIdle = true;
    if (m_emailSend) m_emailSend->requestStop();
    setEmailInputsEnabled(true);
    m_sendEmailButton->setEnabled(false);
    m_sendEmailButton->setText(QStringLiteral("Aborting..."));
    return;
  }
  std::vector<std::string> addresses = checkedAddresses(m_emailContactList);
  const Settings& settings = m_session.settings();
  messaging::SmtpAccount account;
  account.host = settings.smtpHost;
  account.port = settings.smtpPort;
  if (settings.useAuthentication) {
    account.userName = settings.smtpUserName;
    account.password = settings.smtpPassword;
  }
  account.useTls = settings.useAuthentication;
  account.senderName = fromQ(m_senderNameEdit->text());
  account.senderAddress = settings.senderEmail;
  messaging::EmailContent content;
  content.subject = fromQ(m_emailSubjectEdit->text());
  content.body = fromQ(m_emailMessageEdit->toPlainText());
  content.attachmentPath = fromQ(m_attachmentEdit->text());
  content.oneToAll = m_sendOneEmailToAllRadio->isChecked();

  m_emailIdle = false;
  setEmailInputsEnabled(false);
  startLog(content.oneToAll ? 1 : addresses.size());
  m_emailSend = std::make_unique<messaging::EmailSend>(sendCallbacks(true), m_network);
  m_sendEmailButton->setText(QStringLiteral("Abort"));
  if (m_emailSend->start(std::move(account), std::move(content), std::move(addresses), settings.maxThreads) == 0) {
    QTimer::singleShot(0, this, &SendMessageWindow::finishEmailSend);
  }
}

void SendMessageWindow::finishEmailSend() {
  const bool aborted = m_emailIdle;
  showMessage(std::string(aborted ? "Bulk email request aborted." : "Your bulk mail request has been done.") + "\n" +
              kSendDetailsLine);
  m_progressBar->setValue(0);
  m_emailIdle = true;
  m_emailSend.reset();
  m_sendEmailButton->setText(QStringLiteral("Send Email"));
  m_sendEmailButton->setEnabled(true);
  setEmailInputsEnabled(true);
}

// ---- SMS ----

void SendMessageWindow::sendOrAbortSms() {
  if (!m_smsIdle) {
    m_smsIdle = true;
    if (m_smsSend) m_smsSend->requestStop();
    setSmsInputsEnabled(true);
    m_sendSmsButton->setEnabled(false);
    m_sendSmsButton->setText(QStringLiteral("Aborting..."));
    return;
  }
  std::vector<std::string> parts = messaging::splitSms(fromQ(m_smsEdit->toPlainText()));
  std::vector<std::string> numbers = checkedAddresses(m_smsContactList);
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
  messaging::SmsAccount account{settings.smsProvider, settings.smsUserName, settings.smsPassword,
                                fromQ(m_yourCellphoneNumberEdit->text())};
  m_smsIdle = false;
  setSmsInputsEnabled(false);
  startLog(numbers.size());
  m_smsSend = std::make_unique<messaging::SmsSend>(sendCallbacks(false), m_network);
  m_sendSmsButton->setText(QStringLiteral("Abort"));
  if (m_smsSend->start(std::move(account), std::move(numbers), std::move(parts), settings.maxThreads) == 0) {
    QTimer::singleShot(0, this, &SendMessageWindow::finishSmsSend);
  }
}

void SendMessageWindow::finishSmsSend() {
  const bool aborted = m_smsIdle;
  showMessage(std::string(aborted ? "Bulk SMS request aborted." : "Your bulk SMS request has been done.") + "\n" +
              kSendDetailsLine);
  m_progressBar->setValue(0);
  m_smsIdle = true;
  m_smsSend.reset();
  m_sendSmsButton->setText(QStringLiteral("Send SMS"));
  m_sendSmsButton->setEnabled(true);
  setSmsInputsEnabled(true);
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
