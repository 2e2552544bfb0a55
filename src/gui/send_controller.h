#pragma once

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/background_task.h"
#include "gui/channel_page.h"
#include "messaging/bulk_send.h"
#include "messaging/message_fields.h"
#include "messaging/network_options.h"
#include "messaging/recorded_jobs.h"
#include "messaging/send_records.h"
#include "session/session.h"

namespace tolvane {

class SendLogPanel;

inline constexpr const char* kSendDetailsLine = "For more information and details take a look at the log";

// A core send of one channel while its workers run.
class ChannelSend {
public:
  ChannelSend() = default;
  virtual ~ChannelSend() = default;
  ChannelSend(const ChannelSend&) = delete;
  ChannelSend& operator=(const ChannelSend&) = delete;

  virtual void requestStop() = 0;
  virtual std::vector<messaging::JobRecord> recipientRecords() const = 0;
  virtual std::string stopReason() const = 0;
};

// A core send object as a ChannelSend; its destructor joins the workers.
template <typename Send>
class HeldSend final : public ChannelSend {
public:
  template <typename... Args>
  explicit HeldSend(Args&&... args) : m_send(std::forward<Args>(args)...) {}
  Send& send() { return m_send; }
  void requestStop() override { m_send.requestStop(); }
  std::vector<messaging::JobRecord> recipientRecords() const override { return m_send.recipientRecords(); }
  std::string stopReason() const override { return m_send.stopReason(); }

private:
  Send m_send;
};

// How a send ended.
struct SendEnd {
  bool aborted = false;
  std::vector<messaging::JobRecord> records;
  // The failure that stopped the whole send; empty when none did.
  std::string stopReason;
};

// Sends the message of one channel's page in bulk: new sends, retries of the
// failed recipients, resumed recorded sends and a test to the sender, each
// recorded in the store and carried out by the core's workers while the
// window stays responsive. The window holds one controller per channel and
// treats them alike; each channel says how it checks, starts and names its send.
class SendController : public QObject {
  Q_OBJECT

public:
  SendController(Session& session, messaging::NetworkOptions network, SendLogPanel& log);
  // A send still running is stopped: the transfers in flight are cut within
  // about a second, and this returns once its workers have ended.
  ~SendController() override;

  virtual ChannelPage& page() const = 0;
  messaging::SendKind kind() const { return page().kind(); }
  SendState state() const { return m_state; }
  // True until the last worker of the bulk send has ended.
  bool sendAlive() const { return m_send != nullptr; }

  // The send button: a new send to the checked contacts, or the abort of the running one.
  void sendOrAbort();
  // Sends again to the rows whose last send failed, and to them only.
  void retryFailed();
  // Sends the recorded `send` to its waiting and failed recipients and to the
  // unknown ones at `unknownChosen`. With `rowsOfPositions` (the list row of
  // each recipient), a retry: to the failed recipients only, their outcomes
  // shown in those rows.
  void resume(const messaging::RecordedSend& send, const std::vector<std::size_t>& unknownChosen,
              const std::vector<int>* rowsOfPositions = nullptr);
  // The message, filled with the first checked contact's fields, to the
  // sender's own address or number only.
  void sendTestToMe();
  // The message as each checked contact gets it.
  void previewMessage();
  // While held (a lock waits for the sends to end) no new send starts.
  void setHeld(bool held) { m_held = held; }
  // The list was filled anew: the rows of the last send are not these rows.
  void forgetRows();

  // The message at the end of a send: how it ended, the counts and where to read more.
  std::string endText(const SendEnd& end) const;

signals:
  // A send is about to start from this page.
  void starting();
  // The last worker of the bulk send has ended.
  void sendEnded(const tolvane::SendEnd& end);

protected:
  struct Started {
    std::unique_ptr<ChannelSend> send;
    messaging::WorkersStarted workers;
  };

  // Checks the page's message, asking what must be asked; the record of a
  // new send to `recipients`, or nothing when the user was told why not or said no.
  virtual std::optional<messaging::RecordedSend> newSend(const std::vector<messaging::NewRecipient>& recipients) = 0;
  // Why a recorded send cannot go from the page as it is; nothing when it can.
  virtual std::optional<std::string> resumeProblem() const = 0;
  // Starts the workers of the recipients of `send` at `positions`.
  virtual Started startWorkers(const messaging::RecordedSend& send, const std::vector<std::size_t>& positions,
                               messaging::JobJournal journal, int messagesPerMinute,
                               messaging::SendCallbacks callbacks) = 0;
  // Starts the test message filled with `texts`; no send when it is refused, the user told why.
  virtual Started startTest(const ContactTexts& texts, messaging::SendCallbacks callbacks) = 0;
  // Where the test message goes.
  virtual std::string testRecipient() const = 0;

  // Says why the fields named in `parts` cannot be filled; false when they can.
  static bool refuseFields(const std::vector<messaging::MessagePart>& parts, bool oneMessageToAll);

  Session& m_session;
  const messaging::NetworkOptions m_network;

private:
  std::vector<messaging::NewRecipient> newRecipients(const std::vector<int>& rows) const;
  // Records a new send in the store, its recipients waiting; the journal that
  // marks them as the send goes, or nothing (and the user told why) when the
  // store cannot record it.
  std::optional<messaging::JobJournal> recordNewSend(messaging::RecordedSend& send);
  std::optional<messaging::JobJournal> journalOf(const messaging::RecordedSend& send,
                                                 const std::vector<std::size_t>& positions);
  // Starts the send of the recipients at `positions`; `rows` are their rows in
  // the list when `rowsShown`.
  void start(const messaging::RecordedSend& send, const std::vector<std::size_t>& positions,
             messaging::JobJournal journal, std::vector<int> rows, bool rowsShown);
  messaging::SendCallbacks callbacks();
  void finishSend();
  void finishTest();
  // Tells the user of workers not made because of the live-worker limit.
  static void tellRefusedWorkers(const messaging::WorkersStarted& workers);

  SendLogPanel& m_log;
  // Where the workers' reports go: queued to this controller, dropped once it is going.
  std::shared_ptr<Mailbox> m_outbox;

  SendState m_state = SendState::Idle;
  bool m_held = false;
  std::unique_ptr<ChannelSend> m_send;
  // A test message to the sender, apart from the bulk sends.
  std::unique_ptr<ChannelSend> m_testSend;
  // The list rows the last send went to, while the list still shows them.
  std::vector<int> m_sendRows;
  bool m_rowsShown = false;
  // The record of the last send, which a retry resumes.
  std::int32_t m_recordId = 0;
};

}  // namespace tolvane
