/*
 * Takes a bulk send from the page's checked rows to the workers and brings the outcomes back to
 * the list. A new send is recorded in the store and given a journal before any worker starts; a
 * resumed one reuses its record, and both meet in start(). m_state goes from Idle to Running,
 * perhaps to Aborting, and back to Idle in finishSend(). Workers' reports are posted through
 * m_outbox to run on the window thread. A test message runs beside this with its own m_testSend
 * and leaves m_state alone.
 */
#include "gui/send_controller.h"

#include <QTimer>
#include <functional>

#include "common/user_interface.h"
#include "gui/message_preview_dialog.h"
#include "gui/qt_ui.h"
#include "gui/send_log_panel.h"

namespace tolvane {

SendController::SendController(Session& session, messaging::NetworkOptions network, SendLogPanel& log)
    : m_session(session), m_network(std::move(network)), m_log(log), m_outbox(Mailbox::to(this)) {}

// The derived class is already destroyed here, so nothing in this body, nor a report run from it,
// may call page() or another pure virtual method.
SendController::~SendController() {
  // No report is posted from here on; those queued go with the controller.
  m_outbox->close();
  // Both sends are asked to stop before either is joined, so the two waits overlap instead of
  // adding up.
  if (m_send) m_send->requestStop();
  if (m_testSend) m_testSend->requestStop();
  m_send.reset();
  m_testSend.reset();
}

bool SendController::refuseFields(const std::vector<messaging::MessagePart>& parts, bool oneMessageToAll) {
  const std::string refusal = messaging::fieldsRefusal(parts, oneMessageToAll);
  if (refusal.empty()) return false;
  showMessage(refusal);
  return true;
}

// Refused workers do not end the send: those that started carry on. The callers handle the case
// where none started.
void SendController::tellRefusedWorkers(const messaging::WorkersStarted& workers) {
  if (workers.refused > 0) showMessage(fromQ(tr("Max object instances reached. (%1)").arg(workers.limit)));
}

// m_recordId stays, but with m_rowsShown false retryFailed() makes a new send instead of resuming,
// and a send still running shows no outcomes in the list when it ends.
void SendController::forgetRows() {
  m_sendRows.clear();
  m_rowsShown = false;
}

// ---- A new send, a retry, a resume ----

std::vector<messaging::NewRecipient> SendController::newRecipients(const std::vector<int>& rows) const {
  // Entries keep the order of `rows`, since sendOrAbort() later passes those same rows to start()
  // next to the record's positions.
  std::vector<messaging::NewRecipient> recipients;
  recipients.reserve(rows.size());
  for (const int row : rows) {
    recipients.push_back({page().contactIdOfRow(row), page().addressOfRow(row), page().contactTextsOfRow(row)});
  }
  return recipients;
}

void SendController::sendOrAbort() {
  if (m_state == SendState::Aborting) return;
  // A lock waits for the sends to end: no new one starts meanwhile.
  if (m_held && m_state == SendState::Idle) return;
  // Checked after the hold, which applies to Idle only, so a running send can still be aborted
  // while a lock waits. The stop is only requested: m_send lives on until finishSend().
  if (m_state == SendState::Running) {
    m_state = SendState::Aborting;
    if (m_send) m_send->requestStop();
    page().showState(m_state);
    m_log.setSaveEnabled(true);
    return;
  }
  std::vector<int> rows = page().checkedRows();
  std::optional<messaging::RecordedSend> record = newSend(newRecipients(rows));
  if (!record) return;
  // This also fills in the record's id, which start() keeps for a later retry.
  std::optional<messaging::JobJournal> journal = recordNewSend(*record);
  if (!journal) return;
  // Sent as recorded: filled for each contact when the texts name a field.
  start(*record, messaging::allPositions(*record), std::move(*journal), std::move(rows), true);
}

void SendController::retryFailed() {
  if (m_state != SendState::Idle) return;
  // Done first because the fallback below, sendOrAbort(), sends to whatever is checked.
  page().checkOnlyFailed();
  // The recorded send goes on, so that it keeps the truth of every recipient.
  if (m_recordId != 0 && m_rowsShown) {
    // Read anew, since the controller keeps only the record's id. When the record is not found,
    // the failed rows go out as a new send.
    if (const std::optional<messaging::RecordedSend> send =
            messaging::readSend(m_session.store().database(), m_recordId)) {
      const std::vector<int> rows = m_sendRows;
      resume(*send, {}, &rows);
      return;
    }
  }
  sendOrAbort();
}

void SendController::resume(const messaging::RecordedSend& send, const std::vector<std::size_t>& unknownChosen,
                            const std::vector<int>* rowsOfPositions) {
  if (m_state != SendState::Idle || m_held) {
    showMessage(fromQ(tr("Please wait until the running send has ended.")));
    return;
  }
  std::vector<std::size_t> positions = messaging::resumePositions(send, unknownChosen);
  // A retry from the list is for the failed recipients only, as its button says.
  if (rowsOfPositions != nullptr) {
    // With position 0 waiting and 2 and 5 failed, a retry keeps 2 and 5. A resume without rows
    // keeps all three.
    std::erase_if(positions, [&](std::size_t position) {
      return send.recipients[position].state != messaging::RecipientState::Failed;
    });
  }
  if (positions.empty()) {
    showMessage(fromQ(tr("Every recipient of this send has got the message or is unknown; nothing was sent.")));
    return;
  }
  if (const std::optional<std::string> problem = resumeProblem()) {
    showMessage(*problem);
    return;
  }
  std::optional<messaging::JobJournal> journal = journalOf(send, positions);
  if (!journal) return;
  // The outcomes go to the list rows of the recipients when they are known;
  // otherwise none is shown there, and no row is left to retry.
  std::vector<int> rows;
  // `rowsOfPositions` is indexed by recipient position: positions 1 and 3 with rows {10, 11, 12,
  // 13} give {11, 13}. If it held only {10, 11}, one row would be found for two positions, and no
  // outcomes would be shown in the list.
  if (rowsOfPositions != nullptr) {
    for (const std::size_t position : positions) {
      if (position < rowsOfPositions->size()) rows.push_back((*rowsOfPositions)[position]);
    }
  }
  const bool rowsShown = rowsOfPositions != nullptr && rows.size() == positions.size();
  start(send, positions, std::move(*journal), std::move(rows), rowsShown);
}

// Returns nothing after telling the user, so callers just stop. The journal is built from the
// database's path and key, not from the store object the window uses.
std::optional<messaging::JobJournal> SendController::journalOf(const messaging::RecordedSend& send,
                                                               const std::vector<std::size_t>& positions) {
  try {
    auto journal = std::make_shared<messaging::SendJournal>(m_session.databasePath(), m_session.databaseKey());
    return messaging::journalOf(journal, send.id, positions, send.oneToAll);
  } catch (const DatabaseError& error) {
    showMessage(fromQ(tr("The send cannot be recorded, so nothing was sent: %1").arg(toQ(error.what()))));
    return std::nullopt;
  }
}

std::optional<messaging::JobJournal> SendController::recordNewSend(messaging::RecordedSend& send) {
  try {
    // The id goes into the caller's record and must be set before journalOf() reads it.
    send.id = messaging::recordSend(m_session.store().database(), send);
  } catch (const DatabaseError& error) {
    showMessage(fromQ(tr("The send cannot be recorded, so nothing was sent: %1").arg(toQ(error.what()))));
    return std::nullopt;
  }
  std::optional<messaging::JobJournal> journal = journalOf(send, messaging::allPositions(send));
  // Without a journal the send will not start, so its record is removed again. journalOf() has
  // already told the user why, and the result of the removal is ignored.
  if (!journal) (void)messaging::deleteSend(m_session.store().database(), send.id);
  return journal;
}

void SendController::start(const messaging::RecordedSend& send, const std::vector<std::size_t>& positions,
                           messaging::JobJournal journal, std::vector<int> rows, bool rowsShown) {
  // Emitted before anything changes, so directly connected slots still see the previous send's
  // rows and an Idle state.
  emit starting();
  m_sendRows = std::move(rows);
  m_rowsShown = rowsShown;
  m_recordId = send.id;
  m_state = SendState::Running;
  page().clearOutcomes();
  page().showState(m_state);
  m_log.setSaveEnabled(false);
  const int pace = m_session.settings().messagesPerMinute;
  // One message to all is a single step of progress: 50 recipients count as 1 there, and as 50
  // when each gets a message.
  m_log.startSend(send.oneToAll ? 1 : positions.size(), pace);
  Started started = startWorkers(send, positions, std::move(journal), pace, callbacks());
  // Kept before the user is told of refused workers: finishSend() does nothing without m_send, so
  // a report that ran earlier would be lost.
  m_send = std::move(started.send);
  tellRefusedWorkers(started.workers);
  // With no worker there is nobody to report the end, so it is queued here. The zero timer lets
  // start() return before sendEnded() is emitted.
  if (started.workers.started == 0) QTimer::singleShot(0, this, &SendController::finishSend);
}

// Every callback runs on the window thread, as a queued call the worker does not wait for.
messaging::SendCallbacks SendController::callbacks() {
  messaging::SendCallbacks callbacks;
  // The lambda holds its own reference to the mailbox, so a worker that posts reads no member of
  // the controller.
  callbacks.post = [outbox = m_outbox](std::function<void()> report) { outbox->post(std::move(report)); };
  callbacks.appendLog = [this](const std::string& line) { m_log.appendLine(line); };
  callbacks.stepProgress = [this] { m_log.stepProgress(); };
  callbacks.allWorkersEnded = [this] { finishSend(); };
  return callbacks;
}

// Does nothing once the send has been taken down, so a second call cannot emit sendEnded() twice.
void SendController::finishSend() {
  if (!m_send) return;
  SendEnd end;
  // The state, records and stop reason are read first, because the lines below destroy the send
  // and return the state to Idle.
  end.aborted = m_state == SendState::Aborting;
  end.records = m_send->recipientRecords();
  end.stopReason = m_send->stopReason();
  // Every worker has ended: this returns at once.
  m_send.reset();
  if (m_rowsShown) page().showOutcomes(m_sendRows, end.records);
  m_log.resetProgress();
  m_state = SendState::Idle;
  page().showState(m_state);
  m_log.setSaveEnabled(true);
  // Emitted last, with m_send gone and the state Idle, so a slot may start the next send.
  emit sendEnded(end);
}

// A send stopped by a failure that every message would meet has not done
// what was asked, even when nobody aborted it: its first line says so, and why.
std::string SendController::endText(const SendEnd& end) const {
  const messaging::WorkerKind workers =
      kind() == messaging::SendKind::Email ? messaging::WorkerKind::Email : messaging::WorkerKind::Sms;
  // Three lines: how the send ended, the counts by outcome, and the pointer to the log. All but
  // the channel comes from `end`, so the text does not depend on the controller's current state.
  return messaging::sendEndText(workers, end.aborted, end.stopReason) + "\n" +
         messaging::countsText(messaging::countOutcomes(end.records)) + "\n" + kSendDetailsLine;
}

// ---- Test message and preview ----

void SendController::sendTestToMe() {
  // One test at a time; m_state is not consulted, so a test can run during a bulk send.
  if (m_testSend) return;
  const std::vector<int> rows = page().checkedRows();
  // Filled with the first checked contact; with none, every field is empty.
  const ContactTexts texts = rows.empty() ? ContactTexts{} : page().contactTextsOfRow(rows.front());
  // stepProgress is not set, because the bar counts the bulk send; log lines of both go to the
  // same panel.
  messaging::SendCallbacks callbacks;
  callbacks.post = [outbox = m_outbox](std::function<void()> report) { outbox->post(std::move(report)); };
  callbacks.appendLog = [this](const std::string& line) { m_log.appendLine(line); };
  callbacks.allWorkersEnded = [this] { finishTest(); };
  Started started = startTest(texts, std::move(callbacks));
  // A refused test has already been explained to the user, and the page was not yet marked as
  // testing.
  if (!started.send) return;
  m_testSend = std::move(started.send);
  page().setTestRunning(true);
  tellRefusedWorkers(started.workers);
  if (started.workers.started == 0) QTimer::singleShot(0, this, &SendController::finishTest);
}

void SendController::finishTest() {
  if (!m_testSend) return;
  // Copied out before the reset below destroys the send. The page is released before the result is
  // shown.
  const std::vector<messaging::JobRecord> records = m_testSend->recipientRecords();
  m_testSend.reset();
  page().setTestRunning(false);
  const QString to = toQ(testRecipient());
  // A test has one recipient, so the first record decides. Any outcome other than the three named
  // below is reported as not sent.
  const messaging::JobRecord record = records.empty() ? messaging::JobRecord{} : records.front();
  if (record.outcome == messaging::JobOutcome::Sent) {
    showMessage(fromQ(tr("The test message to %1 was sent.").arg(to)));
  } else if (record.outcome == messaging::JobOutcome::Failed) {
    showMessage(fromQ(tr("The test message to %1 failed: %2").arg(to, toQ(record.reason))));
  } else if (record.outcome == messaging::JobOutcome::Unknown) {
    showMessage(
        fromQ(tr("The test message to %1 may have arrived: the server's answer did not come in time.").arg(to)));
  } else {
    showMessage(fromQ(tr("The test message to %1 was not sent.").arg(to)));
  }
}

void SendController::previewMessage() {
  const std::vector<int> rows = page().checkedRows();
  if (rows.empty()) {
    showMessage(fromQ(tr("Check a contact to preview the message.")));
    return;
  }
  const bool email = kind() == messaging::SendKind::Email;
  const std::string subject = page().subjectText();
  const std::string text = page().messageText();
  const int current = page().currentCheckedRow();
  std::vector<MessagePreviewDialog::Entry> entries;
  // Stays 0, the first checked contact, when the current row is not among the checked ones.
  std::size_t first = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ContactTexts texts = page().contactTextsOfRow(rows[i]);
    MessagePreviewDialog::Entry entry;
    entry.recipient = texts[static_cast<std::size_t>(ContactField::Name)];
    const std::string& surname = texts[static_cast<std::size_t>(ContactField::Surname)];
    // The space is added only after a name: "Ann" and "Lee" give "Ann Lee", while a surname alone
    // stands without a leading space. The address follows, in angle brackets for email.
    if (!surname.empty()) entry.recipient.append(entry.recipient.empty() ? "" : " ").append(surname);
    const std::string address = page().addressOfRow(rows[i]);
    entry.recipient.append(email ? " <" : " ").append(address).append(email ? ">" : "");
    // Separate flags keep the results for subject and text apart; the entry is marked when either
    // is set.
    bool emptySubject = false;
    bool emptyText = false;
    entry.subject = messaging::fillFields(subject, texts, &emptySubject);
    entry.text = messaging::fillFields(text, texts, &emptyText);
    entry.emptyField = emptySubject || emptyText;
    entries.push_back(std::move(entry));
    // The selected contact first, when it is checked.
    if (rows[i] == current) first = i;
  }
  // open() returns at once, so the dialog takes over the finished entries and refers to no local.
  // It deletes itself when closed, or goes with the page, its parent.
  auto* dialog = new MessagePreviewDialog(std::move(entries), first, email, &page());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace tolvane
