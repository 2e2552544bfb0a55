/*
 * Shows the recorded sends in a dialog and starts the one the user resumes. The dialog works from
 * the database: one list holds a row per send, and selecting a row reads that send's recipients
 * into the other. Rows carry the send's id or the recipient's position as item data, so no list
 * beside the widgets has to be kept in step. A resume goes from the dialog through its callback to
 * the window, which reads the record again and hands it to the controller of its kind.
 */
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

// kIdRole is set on the rows of sends and kPositionRole on those of recipients, both in column 0.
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
  // Otherwise the last column would take a share of the spare width, which is meant for the
  // subject alone.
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
  // Last, since it ends in showRecipients(), which uses the label and the buttons made above.
  refill();
}

// 0 stands for no selection, here and in the methods that call this, so it cannot serve as the id
// of a send.
std::int32_t RecordedSendsDialog::selectedId() const {
  const QTreeWidgetItem* item = m_sendList->currentItem();
  return item == nullptr ? 0 : item->data(0, kIdRole).toInt();
}

void RecordedSendsDialog::refill() {
  // Taken before clear(), which deletes the rows and the selection with them.
  const std::int32_t selected = selectedId();
  {
    // Unblocked, clearing and each change of the current row would call showRecipients() and read
    // a send from the database; the one call at the end does it for the final selection. That call
    // is needed even when the same send stays selected, as its recipients' states may have
    // changed.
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

void RecordedSendsDialog::select(std::int32_t sendId) {
  for (int i = 0; i < m_sendList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_sendList->topLevelItem(i);
    // The signals are not blocked here, so the change of row also fills the recipient list. An id
    // that is not listed leaves the selection as it was.
    if (row->data(0, kIdRole).toInt() == sendId) m_sendList->setCurrentItem(row);
  }
}

void RecordedSendsDialog::showRecipients() {
  m_recipientList->clear();
  const std::int32_t id = selectedId();
  // Empty when nothing is selected and also when the record is gone; either way the list stays
  // empty and both buttons are disabled.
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
        // The record says the message was being sent and holds no outcome, so it cannot tell
        // whether it arrived.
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
      // The index in the record's recipients, which is what a resume expects. If only the third of
      // three recipients is unknown and gets ticked, resumeSelected passes on {2}.
      row->setData(0, kPositionRole, static_cast<qulonglong>(i));
      if (recipient.state == messaging::RecipientState::Sending) {
        anyUnknown = true;
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // Setting a state is what makes the box appear; tree items are checkable by default but
        // show no box without one. It starts unticked because sending again may deliver the
        // message twice.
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
  // The ticks are read before this and the send starts after it, when the modal dialog no longer
  // covers the window. m_resume can still be called: deletion on close is left to the event loop.
  accept();
  m_resume(id, std::move(chosen));
}

void RecordedSendsDialog::deleteSelected() {
  const std::int32_t id = selectedId();
  if (id == 0) return;
  if (!ui().askYesNo(fromQ(windowTitle()), fromQ(tr("Delete the record of this send?")))) return;
  (void)messaging::deleteSend(m_database, id);
  // The deleted id matches no row now, so the first send becomes the selected one, or none if the
  // list is empty.
  refill();
}

// ---- The send-message window's recorded sends ----

void SendMessageWindow::updateRecordedSendsButton() {
  // Failed recipients count as left because a resume sends to them too: 40 sent and 1 failed still
  // gives "Resume...". Without a connected store there is nothing to read and the button says
  // "Sends...".
  bool left = false;
  if (m_session.store().isConnected()) {
    for (const messaging::SendSummary& send : messaging::listSends(m_session.store().database()))
      left = left || send.counts.waiting > 0 || send.counts.unknown > 0 || send.counts.failed > 0;
  }
  m_recordedSendsButton->setText(left ? tr("Resume...") : tr("Sends..."));
  // The cast holds because showRecordedSends alone sets this pointer; QPointer turns null once the
  // dialog is deleted.
  if (m_recordedSendsDialog) static_cast<RecordedSendsDialog*>(m_recordedSendsDialog.data())->refill();
}

void SendMessageWindow::showRecordedSends(std::int32_t selected) {
  // At most one dialog is open: a second request selects its send in that one and brings it to the
  // front.
  if (m_recordedSendsDialog && m_recordedSendsDialog->isVisible()) {
    if (selected != 0) static_cast<RecordedSendsDialog*>(m_recordedSendsDialog.data())->select(selected);
    m_recordedSendsDialog->raise();
    return;
  }
  delete m_recordedSendsDialog.data();  // closed, its deletion still pending
  auto* dialog = new RecordedSendsDialog(
      m_session.store().database(),
      [this](std::int32_t id, const std::vector<std::size_t>& chosen) { resumeRecordedSend(id, chosen); }, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (selected != 0) dialog->select(selected);
  // open() returns at once, so this pointer is how the window reaches the dialog later, to refill
  // it or to close it for a lock. The dialog is a child of the window, so its callback's `this`
  // stays valid.
  m_recordedSendsDialog = dialog;
  dialog->open();
}

void SendMessageWindow::resumeRecordedSend(std::int32_t sendId, const std::vector<std::size_t>& unknownChosen) {
  // Read again, not taken from the dialog, so the send starts from the record as it is now; if
  // that is gone, nothing happens.
  const std::optional<messaging::RecordedSend> send = messaging::readSend(m_session.store().database(), sendId);
  if (!send) return;
  // The record's kind picks the channel, whichever tab is shown.
  controller(send->kind).resume(*send, unknownChosen);
}

}  // namespace tolvane
