#include "gui/send_message_window_sends.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "common/user_interface.h"
#include "gui/qt_ui.h"
#include "gui/send_message_window.h"
#include "gui/widget_helpers.h"
#include "messaging/accounts.h"
#include "messaging/recorded_jobs.h"
#include "messaging/send_records.h"

namespace tolvane {
namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kPositionRole = Qt::UserRole + 1;

}  // namespace

RecordedSendsDialog::RecordedSendsDialog(Database& database, Resume resume, QWidget* parent)
    : QDialog(parent), m_database(database), m_resume(std::move(resume)) {
  setObjectName(QStringLiteral("recordedSendsDialog"));
  setWindowTitle(tr("Recorded sends"));
  m_sendList = named(new QTreeWidget, "sendList");
  m_sendList->setHeaderLabels(
      {tr("Started"), tr("Kind"), tr("Subject"), tr("Sent"), tr("Failed"), tr("Waiting"), tr("Unknown")});
  m_sendList->setRootIsDecorated(false);
  m_sendList->header()->setStretchLastSection(false);
  m_sendList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_sendList->header()->setSectionResizeMode(SubjectColumn, QHeaderView::Stretch);
  m_recipientList = named(new QTreeWidget, "recipientList");
  m_recipientList->setHeaderLabels({tr("Recipient"), tr("State")});
  m_recipientList->setRootIsDecorated(false);
  m_recipientList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  m_unknownLabel = named(new QLabel(tr("Unknown: the program stopped between handing the message over and hearing "
                                       "the answer. Tick those to send to them again; they may get it twice.")),
                         "unknownLabel");
  m_unknownLabel->setWordWrap(true);
  m_resumeButton = named(new QPushButton(tr("&Resume")), "resumeButton");
  m_deleteButton = named(new QPushButton(tr("&Delete")), "deleteButton");
  m_closeButton = named(new QPushButton(tr("&Close")), "closeButton");
  m_resumeButton->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_deleteButton);
  buttons->addStretch(1);
  buttons->addWidget(m_resumeButton);
  buttons->addWidget(m_closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_sendList, 1);
  layout->addWidget(m_recipientList, 1);
  layout->addWidget(m_unknownLabel);
  layout->addLayout(buttons);
  resize(560, 420);

  connect(m_sendList, &QTreeWidget::currentItemChanged, this, &RecordedSendsDialog::showRecipients);
  connect(m_resumeButton, &QPushButton::clicked, this, &RecordedSendsDialog::resumeSelected);
  connect(m_deleteButton, &QPushButton::clicked, this, &RecordedSendsDialog::deleteSelected);
  connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
  refill();
}

std::int32_t RecordedSendsDialog::selectedId() const {
  const QTreeWidgetItem* item = m_sendList->currentItem();
  return item == nullptr ? 0 : item->data(0, kIdRole).toInt();
}

void RecordedSendsDialog::refill() {
  const std::int32_t selected = selectedId();
  {
    const QSignalBlocker block(m_sendList);
    m_sendList->clear();
    for (const messaging::SendSummary& send : messaging::listSends(m_database)) {
      auto* row = new QTreeWidgetItem(m_sendList);
      row->setText(StartedColumn, toQ(send.started));
      row->setText(KindColumn, send.kind == messaging::SendKind::Email ? tr("Email") : tr("SMS"));
      row->setText(SubjectColumn, toQ(send.subject));
      row->setText(SentColumn, QString::number(send.counts.sent));
      row->setText(FailedColumn, QString::number(send.counts.failed));
      row->setText(WaitingColumn, QString::number(send.counts.waiting));
      row->setText(UnknownColumn, QString::number(send.counts.unknown));
      row->setData(0, kIdRole, send.id);
      if (send.id == selected) m_sendList->setCurrentItem(row);
    }
    // The newest first, and selected when nothing was.
    if (m_sendList->currentItem() == nullptr && m_sendList->topLevelItemCount() > 0)
      m_sendList->setCurrentItem(m_sendList->topLevelItem(0));
  }
  showRecipients();
}

void RecordedSendsDialog::showRecipients() {
  m_recipientList->clear();
  const std::int32_t id = selectedId();
  const std::optional<messaging::RecordedSend> send = id == 0 ? std::nullopt : messaging::readSend(m_database, id);
  bool anyUnknown = false;
  if (send) {
    for (std::size_t i = 0; i < send->recipients.size(); ++i) {
      const messaging::RecordedRecipient& recipient = send->recipients[i];
      QString state;
      switch (recipient.state) {
        case messaging::RecipientState::Waiting:
          state = tr("waiting");
          break;
        case messaging::RecipientState::Sending:
          state = tr("unknown");
          break;
        case messaging::RecipientState::Sent:
          state = tr("sent");
          break;
        case messaging::RecipientState::Failed:
          state = tr("failed: %1").arg(toQ(recipient.reason));
          break;
      }
      auto* row = new QTreeWidgetItem(m_recipientList, {toQ(recipient.address), state});
      row->setData(0, kPositionRole, static_cast<qulonglong>(i));
      if (recipient.state == messaging::RecipientState::Sending) {
        anyUnknown = true;
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
      }
    }
  }
  m_unknownLabel->setVisible(anyUnknown);
  m_resumeButton->setEnabled(send.has_value());
  m_deleteButton->setEnabled(send.has_value());
}

void RecordedSendsDialog::resumeSelected() {
  const std::int32_t id = selectedId();
  if (id == 0) return;
  std::vector<std::size_t> chosen;
  for (int i = 0; i < m_recipientList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = m_recipientList->topLevelItem(i);
    if ((row->flags() & Qt::ItemIsUserCheckable) && row->checkState(0) == Qt::Checked)
      chosen.push_back(static_cast<std::size_t>(row->data(0, kPositionRole).toULongLong()));
  }
  accept();
  m_resume(id, std::move(chosen));
}

void RecordedSendsDialog::deleteSelected() {
  const std::int32_t id = selectedId();
  if (id == 0) return;
  if (!ui().askYesNo(fromQ(windowTitle()), fromQ(tr("Delete the record of this send?")))) return;
  (void)messaging::deleteSend(m_database, id);
  refill();
}

// ---- The send-message window's recorded sends ----

std::optional<messaging::JobJournal> SendMessageWindow::journalOf(const messaging::RecordedSend& send,
                                                                  const std::vector<std::size_t>& positions) {
  try {
    auto journal = std::make_shared<messaging::SendJournal>(m_session.databasePath(), m_session.databaseKey());
    return messaging::journalOf(std::move(journal), send.id, positions, send.oneToAll);
  } catch (const DatabaseError& error) {
    showMessage(fromQ(tr("The send cannot be recorded, so nothing was sent: %1").arg(toQ(error.what()))));
    return std::nullopt;
  }
}

std::optional<messaging::JobJournal> SendMessageWindow::recordNewSend(messaging::RecordedSend& send) {
  try {
    send.id = messaging::recordSend(m_session.store().database(), send);
  } catch (const DatabaseError& error) {
    showMessage(fromQ(tr("The send cannot be recorded, so nothing was sent: %1").arg(toQ(error.what()))));
    return std::nullopt;
  }
  std::optional<messaging::JobJournal> journal = journalOf(send, messaging::allPositions(send));
  if (!journal) (void)messaging::deleteSend(m_session.store().database(), send.id);
  return journal;
}

void SendMessageWindow::updateRecordedSendsButton() {
  bool left = false;
  if (m_session.store().isConnected()) {
    for (const messaging::SendSummary& send : messaging::listSends(m_session.store().database()))
      left = left || send.counts.waiting > 0 || send.counts.unknown > 0 || send.counts.failed > 0;
  }
  m_recordedSendsButton->setText(left ? tr("Resume...") : tr("Sends..."));
  if (m_recordedSendsDialog) static_cast<RecordedSendsDialog*>(m_recordedSendsDialog.data())->refill();
}

void SendMessageWindow::showRecordedSends() {
  if (m_recordedSendsDialog && m_recordedSendsDialog->isVisible()) {
    m_recordedSendsDialog->raise();
    return;
  }
  delete m_recordedSendsDialog.data();  // closed, its deletion still pending
  auto* dialog = new RecordedSendsDialog(
      m_session.store().database(),
      [this](std::int32_t id, std::vector<std::size_t> chosen) { resumeRecordedSend(id, chosen); }, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  m_recordedSendsDialog = dialog;
  dialog->open();
}

void SendMessageWindow::resumeRecorded(std::int32_t sendId, const std::vector<std::size_t>& unknownChosen,
                                       const std::vector<int>* rowsOfPositions) {
  const std::optional<messaging::RecordedSend> send = messaging::readSend(m_session.store().database(), sendId);
  if (!send) return;
  const bool email = send->kind == messaging::SendKind::Email;
  if ((email ? m_emailState : m_smsState) != SendState::Idle || m_lockWaiting) {
    showMessage(fromQ(tr("Please wait until the running send has ended.")));
    return;
  }
  std::vector<std::size_t> positions = messaging::resumePositions(*send, unknownChosen);
  // A retry from the list is for the failed recipients only, as its button says.
  if (rowsOfPositions != nullptr) {
    std::erase_if(positions, [&](std::size_t position) {
      return send->recipients[position].state != messaging::RecipientState::Failed;
    });
  }
  if (positions.empty()) {
    showMessage(fromQ(tr("Every recipient of this send has got the message or is unknown; nothing was sent.")));
    return;
  }
  const Settings& settings = m_session.settings();
  if (email) {
    messaging::SmtpAccount account = messaging::smtpAccountFrom(settings);
    account.senderName = fromQ(m_senderNameEdit->text());
    if (const auto problem = messaging::accountSecurityProblem(account)) {
      showMessage(*problem + ".");
      return;
    }
  } else if (m_yourCellphoneNumberEdit->text().isEmpty()) {
    showMessage(fromQ(tr("Enter your cellphone number to send the SMS.")));
    return;
  }
  std::optional<messaging::JobJournal> journal = journalOf(*send, positions);
  if (!journal) return;
  m_pageTabs->setCurrentWidget(email ? m_emailPanel : m_smsPanel);
  // The outcomes go to the list rows of the recipients when they are known;
  // otherwise none is shown there, and no row is left to retry.
  std::vector<int> rows;
  if (rowsOfPositions != nullptr) {
    for (const std::size_t position : positions) {
      if (position < rowsOfPositions->size()) rows.push_back((*rowsOfPositions)[position]);
    }
  }
  const int filling = rows.size() == positions.size() ? m_listFilling : -1;
  if (email) {
    startEmailSend(messaging::emailJobsOf(*send, positions), std::move(*journal), sendId, std::move(rows), filling);
  } else {
    startSmsSend(messaging::smsJobsOf(*send, positions), std::move(*journal), sendId, std::move(rows), filling);
  }
}

void SendMessageWindow::startEmailSend(messaging::RecordedEmailJobs jobs, messaging::JobJournal journal,
                                       std::int32_t recordId, std::vector<int> rows, int filling) {
  const Settings& settings = m_session.settings();
  messaging::SmtpAccount account = messaging::smtpAccountFrom(settings);
  // The sender's name as the window shows it, edited or not.
  account.senderName = fromQ(m_senderNameEdit->text());
  m_emailSendRows = std::move(rows);
  m_emailSendFilling = filling;
  m_emailRecordId = recordId;
  m_emailState = SendState::Running;
  clearListOutcomes(true);
  setEmailInputsEnabled(false);
  m_retryEmailButton->setEnabled(false);
  startLog(jobs.content.oneToAll ? 1 : jobs.addresses.size());
  m_emailSend = std::make_unique<messaging::EmailSend>(m_session.workerCensus(), sendCallbacks(true), m_network);
  m_emailSend->setPace(m_sendPace);
  m_emailSend->setJournal(std::move(journal));
  m_sendEmailButton->setText(tr("Abort"));
  m_sendEmailButton->setEnabled(true);
  const messaging::WorkersStarted workers =
      m_emailSend->start(std::move(account), std::move(jobs.content), std::move(jobs.addresses), settings.maxThreads,
                         std::move(jobs.personal));
  tellRefusedWorkers(workers);
  if (workers.started == 0) QTimer::singleShot(0, this, &SendMessageWindow::finishEmailSend);
}

void SendMessageWindow::startSmsSend(messaging::RecordedSmsJobs jobs, messaging::JobJournal journal,
                                     std::int32_t recordId, std::vector<int> rows, int filling) {
  const Settings& settings = m_session.settings();
  messaging::SmsAccount account = messaging::smsAccountFrom(settings);
  // The sender's number as the window shows it, edited or not.
  account.sender = fromQ(m_yourCellphoneNumberEdit->text());
  m_smsSendRows = std::move(rows);
  m_smsSendFilling = filling;
  m_smsRecordId = recordId;
  m_smsState = SendState::Running;
  clearListOutcomes(false);
  setSmsInputsEnabled(false);
  m_retrySmsButton->setEnabled(false);
  startLog(jobs.numbers.size());
  m_smsSend = std::make_unique<messaging::SmsSend>(m_session.workerCensus(), sendCallbacks(false), m_network);
  m_smsSend->setPace(m_sendPace);
  m_smsSend->setJournal(std::move(journal));
  m_sendSmsButton->setText(tr("Abort"));
  m_sendSmsButton->setEnabled(true);
  const messaging::WorkersStarted workers = m_smsSend->startPerNumber(std::move(account), std::move(jobs.numbers),
                                                                      std::move(jobs.parts), settings.maxThreads);
  tellRefusedWorkers(workers);
  if (workers.started == 0) QTimer::singleShot(0, this, &SendMessageWindow::finishSmsSend);
}

}  // namespace tolvane
