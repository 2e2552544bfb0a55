/*
 * Keeps sends and their recipients in two SQLite tables, so that an interrupted send can be
 * resumed. A recipient starts as waiting, is marked sending before its message goes out, and then
 * gets its outcome; one still marked sending counts as unknown, since the message may have
 * arrived. SendJournal writes these marks from the worker threads over its own connection,
 * gathering outcomes into shared transactions. journalOf() connects it to a bulk send by
 * translating job indexes into recipient positions.
 */
#include "messaging/send_records.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace tolvane::messaging {
namespace {

// Positions are stored as 32-bit integers: 2147483647 still fits, and one more throws instead of
// wrapping to a negative position.
std::int32_t toColumn(std::size_t position) {
  if (position > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw DatabaseError("too many recipients", "");
  return static_cast<std::int32_t>(position);
}

// The inverse of recipientStateName(); a new state needs a line in both, because text not listed
// here reads as Waiting and would be sent on resuming.
RecipientState stateNamed(const std::string& name) {
  if (name == "sending") return RecipientState::Sending;
  if (name == "sent") return RecipientState::Sent;
  if (name == "failed") return RecipientState::Failed;
  return RecipientState::Waiting;
}

const char* kindName(SendKind kind) { return kind == SendKind::Email ? "email" : "sms"; }

std::string nowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // strftime returns the length without the closing NUL, which is what the string constructor
  // needs.
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local));
}

}  // namespace

// Waiting leaves the switch for the return below it, which also serves a value outside the
// enumeration. These names are stored in the database, so changing one would make old rows read
// differently.
const char* recipientStateName(RecipientState state) {
  switch (state) {
    case RecipientState::Sending:
      return "sending";
    case RecipientState::Sent:
      return "sent";
    case RecipientState::Failed:
      return "failed";
    case RecipientState::Waiting:
      break;
  }
  return "waiting";
}

SendCounts sendCountsOf(const SendCountsByState& counts) {
  SendCounts out;
  out.sent = counts.sent;
  out.failed = counts.failed;
  out.unknown = counts.unknown;
  out.notSent = counts.waiting;
  return out;
}

// Can run at each start, as existing tables are left alone. AUTOINCREMENT keeps the id of a
// deleted send from being given out again, so a late mark for it cannot hit another send's rows.
void ensureSendTables(Database& database) {
  ScopedTransaction transaction(database);
  database.execute(
      "CREATE TABLE IF NOT EXISTS message_send (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, started "
      "TEXT NOT NULL, subject TEXT NOT NULL, text TEXT NOT NULL, one_to_all INTEGER NOT NULL, attachment TEXT NOT "
      "NULL)");
  database.execute(
      "CREATE TABLE IF NOT EXISTS message_send_recipient (send_id INTEGER NOT NULL, position INTEGER NOT NULL, "
      "contact_id INTEGER NOT NULL, address TEXT NOT NULL, subject TEXT NOT NULL, text TEXT NOT NULL, state TEXT NOT "
      "NULL, reason TEXT NOT NULL, PRIMARY KEY (send_id, position))");
  transaction.commit();
}

// The send and its recipients go into one transaction, so no reader sees a send with part of its
// recipients. The index in `recipients` becomes the position, and the state of a recipient is not
// taken over: each row starts as waiting.
std::int32_t recordSend(Database& database, const RecordedSend& send) {
  ScopedTransaction transaction(database);
  const std::string started = send.started.empty() ? nowText() : send.started;
  const std::int32_t id = database.execute(
      "INSERT INTO message_send (kind, started, subject, text, one_to_all, attachment) VALUES (?, ?, "
      "?, ?, ?, ?)",
      {kindName(send.kind), started, send.subject, send.text, send.oneToAll ? 1 : 0, send.attachment});
  for (std::size_t i = 0; i < send.recipients.size(); ++i) {
    const RecordedRecipient& recipient = send.recipients[i];
    // No columns are named, so the values must follow the order of the CREATE TABLE statement.
    database.execute("INSERT INTO message_send_recipient VALUES (?, ?, ?, ?, ?, ?, 'waiting', '')",
                     {id, toColumn(i), recipient.contactId, recipient.address, recipient.subject, recipient.text});
  }
  transaction.commit();
  return id;
}

// Replaces the reason too, so a new mark clears that of an earlier failure. A position without a
// row changes nothing and raises no error.
void markRecipient(Database& database, std::int32_t sendId, std::size_t position, RecipientState state,
                   const std::string& reason) {
  database.execute("UPDATE message_send_recipient SET state = ?, reason = ? WHERE send_id = ? AND position = ?",
                   {recipientStateName(state), reason, sendId, toColumn(position)});
}

// Newest first. The summaries are collected completely before `rows` is used again for the counts
// of each one.
std::vector<SendSummary> listSends(Database& database) {
  std::vector<SendSummary> sends;
  ResultSet rows = database.query("SELECT id, kind, started, subject FROM message_send ORDER BY id DESC");
  for (; !rows.atEnd(); rows.next()) {
    SendSummary summary;
    summary.id = rows.asInt(0);
    summary.kind = rows.asText(1) == "sms" ? SendKind::Sms : SendKind::Email;
    summary.started = rows.asText(2);
    summary.subject = rows.asText(3);
    sends.push_back(std::move(summary));
  }
  for (SendSummary& summary : sends) {
    rows = database.query("SELECT state, COUNT(*) FROM message_send_recipient WHERE send_id = ? GROUP BY state",
                          {summary.id});
    for (; !rows.atEnd(); rows.next()) {
      // Added, not assigned, as stateNamed() can map two stored texts to one state. A send without
      // recipients gets no rows and keeps its initial counts.
      const auto count = static_cast<std::size_t>(rows.asInt(1));
      switch (stateNamed(rows.asText(0))) {
        case RecipientState::Waiting:
          summary.counts.waiting += count;
          break;
        case RecipientState::Sending:
          summary.counts.unknown += count;
          break;
        case RecipientState::Sent:
          summary.counts.sent += count;
          break;
        case RecipientState::Failed:
          summary.counts.failed += count;
          break;
      }
    }
  }
  return sends;
}

std::optional<RecordedSend> readSend(Database& database, std::int32_t id) {
  ResultSet rows = database.query(
      "SELECT kind, started, subject, text, one_to_all, attachment FROM message_send WHERE id = ?", {id});
  if (rows.atEnd()) return std::nullopt;
  RecordedSend send;
  send.id = id;
  send.kind = rows.asText(0) == "sms" ? SendKind::Sms : SendKind::Email;
  send.started = rows.asText(1);
  send.subject = rows.asText(2);
  send.text = rows.asText(3);
  send.oneToAll = rows.asInt(4) != 0;
  send.attachment = rows.asText(5);
  // recordSend() numbers positions from 0 without gaps, so this order makes a recipient's index in
  // the vector equal to its position, which the resume functions and markRecipient() rely on.
  rows = database.query(
      "SELECT contact_id, address, subject, text, state, reason FROM message_send_recipient WHERE send_id = ? ORDER "
      "BY position",
      {id});
  for (; !rows.atEnd(); rows.next()) {
    send.recipients.push_back(
        {rows.asInt(0), rows.asText(1), rows.asText(2), rows.asText(3), stateNamed(rows.asText(4)), rows.asText(5)});
  }
  return send;
}

// Recipients are deleted explicitly because the tables declare no cascade. Returns false for an id
// that has no send.
bool deleteSend(Database& database, std::int32_t id) {
  ScopedTransaction transaction(database);
  if (database.query("SELECT 1 FROM message_send WHERE id = ?", {id}).atEnd()) return false;
  database.execute("DELETE FROM message_send_recipient WHERE send_id = ?", {id});
  database.execute("DELETE FROM message_send WHERE id = ?", {id});
  transaction.commit();
  return true;
}

// With the states Sent, Failed, Sending, Sending, Waiting and `unknownChosen` {3}, the result is
// 1, 3, 4. Choosing a position that is not Sending has no effect: a Sent recipient is not sent to
// again.
std::vector<std::size_t> resumePositions(const RecordedSend& send, const std::vector<std::size_t>& unknownChosen) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < send.recipients.size(); ++i) {
    const RecipientState state = send.recipients[i].state;
    const bool chosen = std::find(unknownChosen.begin(), unknownChosen.end(), i) != unknownChosen.end();
    if (state == RecipientState::Waiting || state == RecipientState::Failed ||
        (state == RecipientState::Sending && chosen)) {
      positions.push_back(i);
    }
  }
  return positions;
}

// The recipients that resumePositions() leaves out unless they are chosen.
std::vector<std::size_t> unknownPositions(const RecordedSend& send) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < send.recipients.size(); ++i) {
    if (send.recipients[i].state == RecipientState::Sending) positions.push_back(i);
  }
  return positions;
}

// Must sort states as listSends() does, with Sending counted as unknown.
SendCountsByState countStates(const RecordedSend& send) {
  SendCountsByState counts;
  for (const RecordedRecipient& recipient : send.recipients) {
    switch (recipient.state) {
      case RecipientState::Waiting:
        ++counts.waiting;
        break;
      case RecipientState::Sending:
        ++counts.unknown;
        break;
      case RecipientState::Sent:
        ++counts.sent;
        break;
      case RecipientState::Failed:
        ++counts.failed;
        break;
    }
  }
  return counts;
}

// The busy timeout comes first so that the change of journal mode can already wait for a lock.
// Settings that answer with a row go through query().
SendJournal::SendJournal(const std::string& databasePath, std::string_view key) {
  m_database.connect(databasePath, key);
  // The window's own connection may be writing for a moment.
  (void)m_database.query("PRAGMA busy_timeout = 10000");
  // Commits append to the log in order; only those that ask for it wait for
  // the disk.
  (void)m_database.query("PRAGMA journal_mode = WAL");
  // In write-ahead logging, NORMAL lets a commit return without waiting for the disk;
  // writePending() raises it to FULL for durable marks.
  m_database.execute("PRAGMA synchronous = NORMAL");
}

SendJournal::~SendJournal() {
  try {
    // Comes before the change of journal mode; if it throws, the mode stays as it is. The
    // exception is caught because one leaving a destructor would end the program.
    flush();
    (void)m_database.query("PRAGMA journal_mode = DELETE");
  } catch (const DatabaseError&) {
    // What is not written stays Sending, which is unknown, never lost; a
    // store left in write-ahead logging is as safe.
  }
}

// The caller must hold m_databaseMutex. `more` follows the pending marks, so that a position with
// an older outcome and a new Sending mark ends up as Sending.
void SendJournal::writePending(bool durable, const std::vector<Mark>& more) {
  std::vector<Mark> marks;
  {
    std::lock_guard lock(m_pendingMutex);
    // Taken out in one swap, so workers can add outcomes while the database is being written.
    marks.swap(m_pending);
  }
  marks.insert(marks.end(), more.begin(), more.end());
  if (marks.empty()) return;
  try {
    // SQLite does not change this setting inside a transaction, so it is raised before and lowered
    // after.
    if (durable) m_database.execute("PRAGMA synchronous = FULL");
    {
      ScopedTransaction transaction(m_database);
      for (const Mark& mark : marks) markRecipient(m_database, mark.sendId, mark.position, mark.state, mark.reason);
      transaction.commit();
    }
    if (durable) m_database.execute("PRAGMA synchronous = NORMAL");
  } catch (...) {
    // Kept for the next try; the Sending marks of `more` are the caller's.
    std::lock_guard lock(m_pendingMutex);
    // Put back at the front, ahead of marks added meanwhile, so a later mark for the same position
    // still wins. With three pending marks and two in `more`, the first three of five return.
    m_pending.insert(m_pending.begin(), marks.begin(), marks.end() - static_cast<std::ptrdiff_t>(more.size()));
    throw;
  }
}

// Writes the pending marks unless another thread holds the connection, which
// then writes them itself before it lets go (see the loop's second test).
void SendJournal::writeWhileFree() {
  for (;;) {
    {
      std::unique_lock lock(m_databaseMutex, std::try_to_lock);
      // The holder tests m_pending again after releasing the connection, so the marks of this
      // thread are not left behind.
      if (!lock.owns_lock()) return;
      writePending(false, {});
    }
    // Tested after the connection is released: a mark added while it was held belongs to a thread
    // that found it taken and left. Testing before the release would miss a mark added in between.
    // The connection's mutex is not taken while this one is held, which keeps the lock order of
    // writePending().
    std::lock_guard lock(m_pendingMutex);
    if (m_pending.empty()) return;
  }
}

// Returns once the marks are on disk, so a message sent afterwards cannot be found as Waiting and
// sent twice after a crash. When writing fails, the exception reaches the caller and these marks
// are not kept.
void SendJournal::markSending(std::int32_t sendId, const std::vector<std::size_t>& positions) {
  std::vector<Mark> marks;
  marks.reserve(positions.size());
  for (const std::size_t position : positions) marks.push_back({sendId, position, RecipientState::Sending, {}});
  {
    std::lock_guard lock(m_databaseMutex);
    writePending(true, marks);
  }
  // Picks up outcomes that other workers added during the durable write.
  writeWhileFree();
}

// Does not wait for a thread that holds the connection. Losing an outcome in a power failure
// leaves the recipient Sending, hence unknown. If this thread's own write fails, the mark stays
// pending and the exception goes on to the caller.
void SendJournal::markOutcome(std::int32_t sendId, std::size_t position, RecipientState state,
                              const std::string& reason) {
  {
    std::lock_guard lock(m_pendingMutex);
    m_pending.push_back({sendId, position, state, reason});
  }
  writeWhileFree();
}

void SendJournal::flush() {
  {
    // Waits for the connection, unlike writeWhileFree(), so marks another thread has already taken
    // out are written or put back before this goes on.
    std::lock_guard lock(m_databaseMutex);
    writePending(false, {});
  }
  writeWhileFree();
}

// `positions` must be in the order the jobs were started with. For {1, 4, 6}, job 1 is recipient
// 4; with `oneJobForAll`, a job stands for all three. The callbacks share the journal and keep it
// alive.
JobJournal journalOf(const std::shared_ptr<SendJournal>& journal, std::int32_t sendId,
                     std::vector<std::size_t> positions, bool oneJobForAll) {
  // Constant and shared, so copies of the callbacks can read it from several threads without a
  // lock.
  auto shared = std::make_shared<const std::vector<std::size_t>>(std::move(positions));
  // The recipients of a job.
  const auto positionsOf = [shared, oneJobForAll](std::size_t job) {
    if (oneJobForAll) return *shared;
    return job < shared->size() ? std::vector<std::size_t>{(*shared)[job]} : std::vector<std::size_t>{};
  };
  JobJournal result;
  result.sending = [journal, sendId, positionsOf](const std::vector<std::size_t>& jobs) {
    std::vector<std::size_t> marked;
    for (const std::size_t job : jobs) {
      const std::vector<std::size_t> more = positionsOf(job);
      marked.insert(marked.end(), more.begin(), more.end());
    }
    // One call for all the jobs, so a batch costs a single durable commit.
    journal->markSending(sendId, marked);
  };
  result.finished = [journal, sendId, positionsOf](std::size_t job, const JobRecord& record) {
    const std::vector<std::size_t> recipients = positionsOf(job);
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      // Each recipient's own outcome when the job tells them apart.
      const bool own = i < record.recipients.size();
      const JobOutcome outcome = own ? record.recipients[i].outcome : record.outcome;
      const std::string& reason = own ? record.recipients[i].reason : record.reason;
      switch (outcome) {
        case JobOutcome::Sent:
          journal->markOutcome(sendId, recipients[i], RecipientState::Sent);
          break;
        case JobOutcome::Failed:
          journal->markOutcome(sendId, recipients[i], RecipientState::Failed, reason);
          break;
        case JobOutcome::Unknown:
          // Stays Sending: the server may have taken the message.
          break;
        case JobOutcome::NotSent:
          // Goes back from Sending to Waiting, so a resume includes the recipient without having
          // to ask.
          journal->markOutcome(sendId, recipients[i], RecipientState::Waiting);
          break;
      }
    }
  };
  result.flush = [journal] { journal->flush(); };
  return result;
}

}  // namespace tolvane::messaging
