#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/bulk_send.h"
#include "store/database.h"

namespace tolvane::messaging {

// What became of one recipient of a recorded send. Sending: handed to the
// server, its answer not yet heard; left so by a process that died, it is
// unknown whether the recipient got the message.
enum class RecipientState { Waiting, Sending, Sent, Failed };

enum class SendKind { Email, Sms };

struct RecordedRecipient {
  std::int32_t contactId = 0;
  std::string address;  // the email address or cellphone number
  // The subject and text this recipient gets, filled with its fields; both
  // empty when it gets the send's own.
  std::string subject;
  std::string text;
  RecipientState state = RecipientState::Waiting;
  std::string reason;  // why it failed, when it did
};

// A send as the store keeps it, to be resumed after an abort or a crash.
struct RecordedSend {
  std::int32_t id = 0;
  SendKind kind = SendKind::Email;
  std::string started;  // local time, "YYYY-MM-DD HH:MM"
  std::string subject;
  std::string text;
  bool oneToAll = false;
  std::string attachment;
  std::vector<RecordedRecipient> recipients;  // in send order
};

struct SendCountsByState {
  std::size_t waiting = 0;
  std::size_t unknown = 0;  // left in Sending
  std::size_t sent = 0;
  std::size_t failed = 0;
};

// The counts of a record as a send's own: waiting ones are not sent, those
// left Sending unknown; for countsText.
SendCounts sendCountsOf(const SendCountsByState& counts);

struct SendSummary {
  std::int32_t id = 0;
  SendKind kind = SendKind::Email;
  std::string started;
  std::string subject;
  SendCountsByState counts;
  // Every recipient was sent to or failed: nothing is left to resume but the failures.
  bool finished() const { return counts.waiting == 0 && counts.unknown == 0; }
};

// Makes the tables of the recorded sends when the store has none yet. Run by
// the session each time the store opens.
void ensureSendTables(Database& database);

// Records a new send, every recipient waiting, in one transaction; returns its id.
std::int32_t recordSend(Database& database, const RecordedSend& send);
void markRecipient(Database& database, std::int32_t sendId, std::size_t position, RecipientState state,
                   const std::string& reason = {});
// Newest first.
std::vector<SendSummary> listSends(Database& database);
std::optional<RecordedSend> readSend(Database& database, std::int32_t id);
// False when no send has that id.
bool deleteSend(Database& database, std::int32_t id);

// The positions a resume sends to: the waiting and the failed recipients, and
// of the unknown ones those in `unknownChosen`; in send order.
std::vector<std::size_t> resumePositions(const RecordedSend& send, const std::vector<std::size_t>& unknownChosen = {});
// The positions of the recipients left in Sending.
std::vector<std::size_t> unknownPositions(const RecordedSend& send);
SendCountsByState countStates(const RecordedSend& send);

const char* recipientStateName(RecipientState state);

// Marks the recipients of a running send from its worker threads, on a
// connection of its own to the store, which it keeps in write-ahead logging
// while it is open. Recipients marked Sending are on disk (synced) before
// markSending returns, together with every mark told before; outcome marks
// are written without waiting for the disk, by whichever thread gets the
// connection first, so a worker never waits for another's write to learn an
// outcome. As the log keeps the order of its commits, a power cut can lose
// only the latest outcome marks, which leaves those recipients Sending
// (unknown), never Waiting. Thread-safe. Throws DatabaseError when the store
// cannot be opened or written.
class SendJournal {
public:
  SendJournal(const std::string& databasePath, std::string_view key);
  // Writes the outcome marks still pending; the store leaves write-ahead
  // logging again when no other connection is reading it.
  ~SendJournal();
  SendJournal(const SendJournal&) = delete;
  SendJournal& operator=(const SendJournal&) = delete;

  // Durable before it returns.
  void markSending(std::int32_t sendId, const std::vector<std::size_t>& positions);
  // Written soon, without waiting for the disk; a failure to write it is
  // thrown to the thread that writes it.
  void markOutcome(std::int32_t sendId, std::size_t position, RecipientState state, const std::string& reason = {});
  // Writes the pending outcome marks now.
  void flush();

private:
  struct Mark {
    std::int32_t sendId;
    std::size_t position;
    RecipientState state;
    std::string reason;
  };
  void writePending(bool durable, const std::vector<Mark>& more);
  void writeWhileFree();

  std::mutex m_pendingMutex;
  std::vector<Mark> m_pending;
  std::mutex m_databaseMutex;  // taken before m_pendingMutex, never the other way
  Database m_database;
};

// The journal of a send whose job i is the recipient at `positions[i]`; with
// `oneJobForAll` its single job is every recipient at `positions`. A job
// whose outcome is Unknown stays Sending; one not sent (stopped before it was
// handed over, or marked Sending ahead and never begun) is Waiting again.
JobJournal journalOf(const std::shared_ptr<SendJournal>& journal, std::int32_t sendId,
                     std::vector<std::size_t> positions, bool oneJobForAll);

}  // namespace tolvane::messaging
