/*
 * Shows one channel's recipients, message and buttons, and keeps the buttons in step with the
 * checks, the outcomes and the state of the send. The list widget itself is the record: contact
 * ids and failure marks are stored in its items under private roles and read back by row number.
 * Code that changes rows blocks the list's signals, so only the user's own clicks reach the
 * itemChanged handlers, and the methods here update the buttons themselves where needed. A derived
 * page calls makeCommonControls() first, since the other methods use the widgets it creates.
 */
#include "gui/channel_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/widget_helpers.h"

namespace tolvane {
namespace {

// The two roles live in different columns: the failure mark in the outcome column, the contact id
// in column 0. Reading either from another column gives an empty value.
constexpr int kFailedRole = Qt::UserRole + 1;
constexpr int kContactIdRole = Qt::UserRole + 2;

QTreeWidget* makeContactList(const QString& name, const QString& addressHeader) {
  auto* list = new QTreeWidget;
  list->setObjectName(name);
  list->setAccessibleName(ChannelPage::tr("Your selected contacts"));
  list->setHeaderLabels({ChannelPage::tr("Name"), ChannelPage::tr("Surname"), ChannelPage::tr("Nickname"),
                         addressHeader, ChannelPage::tr("Outcome")});
  const int widths[] = {70, 70, 70, 85, 120};
  for (int column = 0; column < 5; ++column) list->setColumnWidth(column, widths[column]);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

}  // namespace

QPushButton* makeSendWindowButton(const char* name, const QString& caption, const QIcon& icon) {
  auto* button = named(new QPushButton(icon, caption), name);
  button->setAutoDefault(false);
  button->setMinimumWidth(96);
  return button;
}

QLabel* labelFor(const QString& caption, QWidget* buddy) {
  auto* label = new QLabel(caption);
  label->setBuddy(buddy);
  return label;
}

// No widgets exist after this constructor; the pointers stay null until the derived class calls
// makeCommonControls(). The store must outlive the page.
ChannelPage::ChannelPage(messaging::SendKind kind, ContactStore& store, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_store(store) {}

// Object names as "emailContactList" and "sendSmsButton": the channel in each.
void ChannelPage::makeCommonControls(const char* channel, const QString& addressHeader, const QString& sendCaption) {
  const QString lower = QString::fromLatin1(channel).toLower();
  const QString upper = QString::fromLatin1(channel);
  // The byte array this returns is a temporary that lasts until the end of the full statement, so
  // constData() may be passed straight into a call but must not be kept in a variable.
  const auto name = [](const QString& text) { return text.toLatin1(); };
  m_sendCaption = sendCaption;
  m_contactList = makeContactList(lower + QStringLiteral("ContactList"), addressHeader);
  m_messageEdit = new QPlainTextEdit;
  m_clearButton = makeSendWindowButton(name(QStringLiteral("clear%1Button").arg(upper)).constData(), tr("Clear     "),
                                       themedIcon("edit-clear", QStyle::SP_DialogResetButton));
  m_sendButton = makeSendWindowButton(name(QStringLiteral("send%1Button").arg(upper)).constData(), sendCaption,
                                      themedIcon("mail-send", QStyle::SP_ArrowRight));
  m_clearButton->setEnabled(false);
  m_sendButton->setEnabled(false);
  m_retryButton = makeSendWindowButton(name(QStringLiteral("retry%1Button").arg(upper)).constData(), tr("Retry failed"),
                                       themedIcon("view-refresh", QStyle::SP_BrowserReload));
  m_retryButton->setEnabled(false);
  m_testButton = makeSendWindowButton(name(QStringLiteral("test%1Button").arg(upper)).constData(),
                                      tr("Send a test to me"), themedIcon("mail-send", QStyle::SP_ArrowRight));
  m_previewButton = makeSendWindowButton(name(QStringLiteral("preview%1Button").arg(upper)).constData(), tr("Preview"),
                                         themedIcon("document-print-preview", QStyle::SP_FileDialogContentsView));
  // Qt runs slots in the order they were connected, so the buttons are already up to date when
  // checksChanged() goes out.
  connect(m_contactList, &QTreeWidget::itemChanged, this, &ChannelPage::updateButtonsFromList);
  connect(m_contactList, &QTreeWidget::itemChanged, this, &ChannelPage::checksChanged);
  connect(m_clearButton, &QPushButton::clicked, this, &ChannelPage::clearMessage);
}

// ---- Rows ----

void ChannelPage::clearRows() {
  // Signals are blocked here and in addRow(), so filling the list does not refresh the buttons.
  // After the last row, the caller has to call updateButtonsFromList().
  const QSignalBlocker block(m_contactList);
  m_contactList->clear();
}

void ChannelPage::addRow(const Contact& contact, const std::string& address) {
  const QSignalBlocker block(m_contactList);
  // Passing the list as parent inserts the row at once, so the calls below already change a live
  // item and would each emit itemChanged without the blocker.
  auto* row = new QTreeWidgetItem(
      m_contactList, QStringList{toQ(contact.name()), toQ(contact.surname()), toQ(contact.nickname()), toQ(address)});
  row->setData(0, kContactIdRole, contact.id());
  row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  row->setCheckState(0, Qt::Checked);
}

std::vector<int> ChannelPage::checkedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < m_contactList->topLevelItemCount(); ++i) {
    if (m_contactList->topLevelItem(i)->checkState(0) == Qt::Checked) rows.push_back(i);
  }
  return rows;
}

bool ChannelPage::anyChecked() const {
  for (int i = 0; i < m_contactList->topLevelItemCount(); ++i) {
    if (m_contactList->topLevelItem(i)->checkState(0) == Qt::Checked) return true;
  }
  return false;
}

// The address is read back from the text on display, so it is the one the row was added with, even
// if the stored contact has changed since. contactTextsOfRow() asks the store instead.
std::string ChannelPage::addressOfRow(int row) const {
  const QTreeWidgetItem* item = m_contactList->topLevelItem(row);
  return item == nullptr ? std::string() : fromQ(item->text(kAddressColumn));
}

std::int32_t ChannelPage::contactIdOfRow(int row) const {
  const QTreeWidgetItem* item = m_contactList->topLevelItem(row);
  // 0 stands for a row that does not exist.
  return item == nullptr ? 0 : item->data(0, kContactIdRole).toInt();
}

ContactTexts ChannelPage::contactTextsOfRow(int row) const {
  const QTreeWidgetItem* item = m_contactList->topLevelItem(row);
  if (item == nullptr) return {};
  const std::optional<Contact> contact = m_store.contactById(contactIdOfRow(row));
  return contact ? contact->texts() : ContactTexts{};
}

int ChannelPage::currentCheckedRow() const {
  QTreeWidgetItem* item = m_contactList->currentItem();
  if (item == nullptr || item->checkState(0) != Qt::Checked) return -1;
  return m_contactList->indexOfTopLevelItem(item);
}

// ---- Outcomes ----

void ChannelPage::clearOutcomes() {
  const QSignalBlocker block(m_contactList);
  for (int i = 0; i < m_contactList->topLevelItemCount(); ++i) {
    m_contactList->topLevelItem(i)->setText(kOutcomeColumn, QString());
    m_contactList->topLevelItem(i)->setData(kOutcomeColumn, kFailedRole, false);
  }
}

void ChannelPage::showOutcomes(const std::vector<int>& rows, const std::vector<messaging::JobRecord>& records) {
  const QSignalBlocker block(m_contactList);
  // The two lists are matched by position: rows {0, 2} with two records puts the second record in
  // row 2. The shorter list ends the loop, and rows that are gone are passed over.
  for (std::size_t i = 0; i < rows.size() && i < records.size(); ++i) {
    QTreeWidgetItem* row = m_contactList->topLevelItem(rows[i]);
    if (row == nullptr) continue;
    const messaging::JobRecord& record = records[i];
    // The text for an outcome that none of the three tests below matches.
    QString text = tr("not sent");
    if (record.outcome == messaging::JobOutcome::Sent) text = tr("sent");
    if (record.outcome == messaging::JobOutcome::Failed) text = tr("failed: %1").arg(toQ(record.reason));
    if (record.outcome == messaging::JobOutcome::Unknown) text = tr("unknown (may have arrived)");
    row->setText(kOutcomeColumn, text);
    row->setToolTip(kOutcomeColumn, text);
    // Only Failed sets the mark. An unknown outcome may have arrived, so leaving it unmarked keeps
    // a retry from sending that message twice.
    row->setData(kOutcomeColumn, kFailedRole, record.outcome == messaging::JobOutcome::Failed);
  }
  // The blocked signals would not have updated the button, and the itemChanged handlers do not
  // touch it anyway.
  updateRetryButton();
}

void ChannelPage::updateRetryButton() { m_retryButton->setEnabled(m_state == SendState::Idle && anyFailed()); }

bool ChannelPage::anyFailed() const {
  for (int i = 0; i < m_contactList->topLevelItemCount(); ++i) {
    if (m_contactList->topLevelItem(i)->data(kOutcomeColumn, kFailedRole).toBool()) return true;
  }
  return false;
}

void ChannelPage::checkOnlyFailed() {
  {
    // Without the blocker, each row whose check changes would run the button update and emit
    // checksChanged(). Instead, the buttons are updated once after the loop. With rows marked
    // sent, failed and unknown, only the second ends up checked.
    const QSignalBlocker block(m_contactList);
    for (int i = 0; i < m_contactList->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = m_contactList->topLevelItem(i);
      row->setCheckState(0, row->data(kOutcomeColumn, kFailedRole).toBool() ? Qt::Checked : Qt::Unchecked);
    }
  }
  updateButtonsFromList();
}

// ---- Message and state ----

std::string ChannelPage::messageText() const { return fromQ(m_messageEdit->toPlainText()); }

void ChannelPage::clearMessage() { m_messageEdit->clear(); }

void ChannelPage::updateButtonsFromList() {
  // While a send runs, the send button means Abort; a change of checks must not disable it or,
  // during an abort, enable it again.
  if (m_state != SendState::Idle) return;
  const bool any = anyChecked();
  m_sendButton->setEnabled(any);
  m_clearButton->setEnabled(any);
}

// Idle only once the workers have ended: the button says so meanwhile, and
// the inputs are free again as soon as the abort is asked.
void ChannelPage::showState(SendState state) {
  // Set before anything else, because updateRetryButton() at the end reads it.
  m_state = state;
  switch (state) {
    case SendState::Idle:
      m_sendButton->setText(m_sendCaption);
      m_sendButton->setEnabled(true);
      setInputsEnabled(true);
      break;
    case SendState::Running:
      setInputsEnabled(false);
      m_sendButton->setText(tr("Abort"));
      m_sendButton->setEnabled(true);
      break;
    case SendState::Aborting:
      setInputsEnabled(true);
      m_sendButton->setEnabled(false);
      m_sendButton->setText(tr("Aborting..."));
      break;
  }
  updateRetryButton();
}

// A test has its own flag: it changes neither the send state nor the other buttons.
void ChannelPage::setTestRunning(bool running) { m_testButton->setEnabled(!running); }

// The buttons have no parent until this layout is installed on a widget, which then takes them
// over. The same holds for sendButtonsRow().
QHBoxLayout* ChannelPage::checkButtonsRow() const {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(m_previewButton);
  row->addWidget(m_testButton);
  return row;
}

QHBoxLayout* ChannelPage::sendButtonsRow() const {
  auto* row = new QHBoxLayout;
  row->addWidget(m_clearButton);
  row->addStretch(1);
  row->addWidget(m_retryButton);
  row->addWidget(m_sendButton);
  return row;
}

}  // namespace tolvane
