#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "messaging/bulk_send.h"
#include "messaging/network_options.h"
#include "messaging/sms_text.h"
#include "messaging/smtp_sender.h"

namespace tolvane::messaging {

// The subject and body one recipient gets, filled with its fields.
struct PersonalEmail {
  std::string subject;
  std::string body;
};

// A bulk email: one job per address entry, or, in one-to-all mode, a single
// job for all of them carried out by a single worker.
class EmailSend {
public:
  EmailSend(WorkerCensus& census, SendCallbacks callbacks, NetworkOptions options = {});
  ~EmailSend();
  EmailSend(const EmailSend&) = delete;
  EmailSend& operator=(const EmailSend&) = delete;

  // Window thread, once. Returns at once with the workers started. With
  // `personal` (one per address entry, one email per entry), each entry gets
  // its own subject and body instead of the content's.
  WorkersStarted start(SmtpAccount account, EmailContent content, std::vector<std::string> addressEntries,
                       int workerCount, std::vector<PersonalEmail> personal = {});

  // At most this many messages a minute; 0 for no limit. Before start().
  void setPace(int messagesPerMinute) { m_send.setPace(messagesPerMinute); }
  // Told of each job on the worker's thread; in one-to-all mode the one job
  // is every address entry's. Before start().
  void setJournal(JobJournal journal) { m_send.setJournal(std::move(journal)); }
  void requestStop() { m_send.requestStop(); }
  bool running() const { return m_send.running(); }
  std::size_t jobCount() const { return m_send.jobCount(); }
  std::vector<JobStatus> jobStatuses() const { return m_send.jobStatuses(); }
  std::string stopReason() const { return m_send.stopReason(); }
  // What became of each address entry, in the order given to start(): in
  // one-to-all mode every entry shares the outcome of the one email.
  std::vector<JobRecord> recipientRecords() const;

private:
  struct Inputs;
  std::unique_ptr<Inputs> m_inputs;  // outlives the workers: m_send is destroyed first
  BulkSend m_send;
};

// A bulk SMS: one job per number, each sending every part to that number.
class SmsSend {
public:
  // Account texts are held with at most this many characters.
  static constexpr std::size_t kMaxTextCharacters = 255;

  SmsSend(WorkerCensus& census, SendCallbacks callbacks, NetworkOptions options = {});
  ~SmsSend();
  SmsSend(const SmsSend&) = delete;
  SmsSend& operator=(const SmsSend&) = delete;

  // Window thread, once. Returns at once with the workers started.
  WorkersStarted start(SmsAccount account, std::vector<std::string> numbers, const std::vector<std::string>& parts,
                       int workerCount);
  // As above, each number with its own parts (filled with its fields).
  WorkersStarted startPerNumber(SmsAccount account, std::vector<std::string> numbers,
                                std::vector<std::vector<std::string>> partsPerNumber, int workerCount);

  // At most this many messages a minute; 0 for no limit. Before start().
  void setPace(int messagesPerMinute) { m_send.setPace(messagesPerMinute); }
  // Told of each job on the worker's thread; in one-to-all mode the one job
  // is every address entry's. Before start().
  void setJournal(JobJournal journal) { m_send.setJournal(std::move(journal)); }
  void requestStop() { m_send.requestStop(); }
  bool running() const { return m_send.running(); }
  std::size_t jobCount() const { return m_send.jobCount(); }
  std::vector<JobStatus> jobStatuses() const { return m_send.jobStatuses(); }
  std::string stopReason() const { return m_send.stopReason(); }
  // What became of each number, in the order given to start().
  std::vector<JobRecord> recipientRecords() const { return m_send.jobRecords(); }

private:
  struct Inputs;
  std::unique_ptr<Inputs> m_inputs;
  BulkSend m_send;
};

}  // namespace tolvane::messaging
