#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "messaging/bulk_send.h"
#include "messaging/send_records.h"
#include "settings/settings_store.h"
#include "store/contact_store.h"

class QHBoxLayout;
class QIcon;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace tolvane {

// Idle, running, or asked to abort and waiting for its workers to end.
enum class SendState { Idle, Running, Aborting };

// One tab of the send-message window: the contacts a message goes to over one
// channel, the message, and the buttons that send, clear, retry, preview and
// test it. The page shows and edits; its send controller sends.
class ChannelPage : public QWidget {
  Q_OBJECT

public:
  // Columns of the contact list; the address column holds the email or the cellphone.
  static constexpr int kAddressColumn = 3;
  // What became of each recipient of the last send: "sent", "failed: <why>" or "not sent".
  static constexpr int kOutcomeColumn = 4;

  ChannelPage(messaging::SendKind kind, ContactStore& store, QWidget* parent = nullptr);

  messaging::SendKind kind() const { return m_kind; }

  // The rows of the list: a contact with its address or number, checked.
  void clearRows();
  void addRow(const Contact& contact, const std::string& address);
  std::vector<int> checkedRows() const;
  std::string addressOfRow(int row) const;
  std::int32_t contactIdOfRow(int row) const;
  // The texts of the contact shown in `row`, as stored now; empty ones when it is gone.
  ContactTexts contactTextsOfRow(int row) const;
  // The highlighted row, when it is checked; otherwise -1.
  int currentCheckedRow() const;

  // Outcomes of the last send, shown in `rows` (one per record).
  void clearOutcomes();
  void showOutcomes(const std::vector<int>& rows, const std::vector<messaging::JobRecord>& records);
  bool anyFailed() const;
  // Checks the rows whose last send failed and unchecks the others.
  void checkOnlyFailed();

  // The message as typed; the subject only where the channel has one.
  virtual std::string subjectText() const { return {}; }
  std::string messageText() const;
  // The sender the recipients see: the sender's name, or the sender's number.
  virtual std::string senderText() const = 0;
  void clearMessage();

  // Fills the sender from the settings and applies the enabling rules.
  virtual void prepareToShow(const Settings& settings) = 0;
  // Captions and enabled inputs for the send's state; the retry button
  // follows the outcomes shown.
  void showState(SendState state);
  SendState state() const { return m_state; }
  void setTestRunning(bool running);
  // Send and clear enabled exactly when some row is checked, while idle.
  void updateButtonsFromList();
  // Retry enabled while idle and some row shows a failure.
  void updateRetryButton();

  // The same button sends and, while a send runs, aborts.
  QPushButton* sendButton() const { return m_sendButton; }
  QPushButton* clearButton() const { return m_clearButton; }
  QPushButton* retryButton() const { return m_retryButton; }
  QPushButton* previewButton() const { return m_previewButton; }
  QPushButton* testButton() const { return m_testButton; }
  QTreeWidget* contactList() const { return m_contactList; }

signals:
  // The checks of the list changed.
  void checksChanged();

protected:
  // The controls every channel has, named for `channel` ("Email", "Sms").
  void makeCommonControls(const char* channel, const QString& addressHeader, const QString& sendCaption);
  // The row of Preview and Test, and the row of Clear, Retry and Send, laid
  // out alike on every page.
  QHBoxLayout* checkButtonsRow() const;
  QHBoxLayout* sendButtonsRow() const;
  // The inputs a running send holds still.
  virtual void setInputsEnabled(bool enabled) = 0;
  bool anyChecked() const;
  // The caption the send button has while idle.
  QString m_sendCaption;

  QTreeWidget* m_contactList = nullptr;
  QPlainTextEdit* m_messageEdit = nullptr;
  QPushButton* m_clearButton = nullptr;
  QPushButton* m_sendButton = nullptr;
  QPushButton* m_retryButton = nullptr;
  QPushButton* m_previewButton = nullptr;
  QPushButton* m_testButton = nullptr;

private:
  const messaging::SendKind m_kind;
  ContactStore& m_store;
  SendState m_state = SendState::Idle;
};

// A push button of the send-message window: never the default of Enter by
// itself, and wide enough for its caption in every language.
QPushButton* makeSendWindowButton(const char* name, const QString& caption, const QIcon& icon);
// A caption with `buddy` as the control its shortcut key reaches.
QLabel* labelFor(const QString& caption, QWidget* buddy);

}  // namespace tolvane
