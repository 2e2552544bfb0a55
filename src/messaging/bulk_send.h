#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "messaging/send_pace.h"
#include "messaging/worker_census.h"

namespace tolvane::messaging {

enum class JobStatus { ToDo, Assigned, Done };

// How far a failure reaches.
enum class FailureScope {
  ThisJob,    // only this job fails (a refused recipient, a verdict of 0)
  Temporary,  // worth another try after a pause (4xx, a lost connection, a time-out)
  WholeSend,  // would fail every job the same way: the send stops
  Aborted,    // cut by a stop request before the server took it
  // Cut by a stop request after the message was handed over, before the
  // server answered: it may have arrived.
  Unanswered,
};

// One recipient of a job of several that the server refused while it took
// the message for the others: its place among the job's recipients, and why.
struct RefusedRecipient {
  std::size_t recipient = 0;
  std::string reason;
};

struct JobResult {
  JobResult(bool isAccepted = false, std::string why = {}, FailureScope reach = FailureScope::ThisJob,
            std::vector<RefusedRecipient> refusedRecipients = {})
      : accepted(isAccepted), reason(std::move(why)), scope(reach), refused(std::move(refusedRecipients)) {}

  bool accepted = false;
  // Why the job failed, in a few words; never a secret, a request address or
  // a message body.
  std::string reason;
  FailureScope scope = FailureScope::ThisJob;
  std::vector<RefusedRecipient> refused;
};

// What became of one job once the send has ended. Unknown: handed over, and
// the server's answer never came (the send was stopped meanwhile); the
// message may have arrived.
enum class JobOutcome { NotSent, Sent, Failed, Unknown };

struct RecipientRecord {
  JobOutcome outcome = JobOutcome::NotSent;
  std::string reason;  // why it failed, when it did
};

struct JobRecord {
  JobRecord(JobOutcome what = JobOutcome::NotSent, std::string why = {}, std::vector<RecipientRecord> each = {})
      : outcome(what), reason(std::move(why)), recipients(std::move(each)) {}

  JobOutcome outcome = JobOutcome::NotSent;
  std::string reason;  // why it failed, when it did
  // For a job of several recipients (one email to all), each one's own
  // outcome; the counts count these instead of the job.
  std::vector<RecipientRecord> recipients;
};

struct SendCounts {
  std::size_t sent = 0;
  std::size_t failed = 0;
  std::size_t unknown = 0;
  std::size_t notSent = 0;
};
SendCounts countOutcomes(const std::vector<JobRecord>& records);
// "N sent, M failed, K not sent.", with ", U unknown (may have arrived)"
// before the last part when some are unknown. The one text of a send's
// counts, for the window, the log, tolvane-cli and the send records.
std::string countsText(const SendCounts& counts);

// The line a send ends with, for the window and tolvane-cli: "Your bulk mail
// request has been done." (or SMS), "Bulk email request aborted." (or SMS)
// when the user stopped it, and, when a failure that would repeat for every
// job stopped it (`stopReason` not empty), that it stopped and why.
std::string sendEndText(WorkerKind kind, bool abortedByUser, const std::string& stopReason);

// The workers a send started. A worker is not made while its kind already
// has as many live workers as the send allows (`limit`); `refused` counts
// those, for the caller to tell the user.
struct [[nodiscard]] WorkersStarted {
  int started = 0;
  int refused = 0;
  int limit = 0;
};

// What a send reports. The workers never wait for the window thread: each
// report is handed to `post`, which must return at once (a queued call to the
// object that shows the send, dropped when that object is gone). Without
// `post` the callbacks run on the worker's thread and must be thread-safe.
struct SendCallbacks {
  std::function<void(std::function<void()> report)> post;
  // One finished log line: time stamp, blank, text.
  std::function<void(const std::string& line)> appendLog;
  std::function<void()> stepProgress;
  // The last worker of the send has written its last line and is returning;
  // the send may be destroyed after this call (its destructor joins).
  std::function<void()> allWorkersEnded;
};

// Told on the worker's thread as jobs go, for a record that outlives the
// process: `sending` with the next few jobs a worker takes, before the first
// of them is handed over (an exception there fails that job unsent and stops
// the send), `finished` once a job's outcome is known (Unknown for one whose
// answer a stop cut off; NotSent for one stopped before it was handed over,
// or taken and never begun), `flush` by the last worker before the send
// ends. All must be thread-safe.
struct JobJournal {
  std::function<void(const std::vector<std::size_t>& jobIndexes)> sending;
  std::function<void(std::size_t jobIndex, const JobRecord& record)> finished;
  std::function<void()> flush;
};

// What a job sees of the worker that carries it out.
class WorkerContext {
public:
  explicit WorkerContext(const std::atomic<bool>& stop) : m_stop(stop) {}
  // True once the send has been asked to stop; a transfer in flight checks it
  // while it runs and gives up once the grace of its options has passed.
  bool stopRequested() const { return m_stop.load(); }
  const std::atomic<bool>& stopFlag() const { return m_stop; }
  // Kept by the worker from one job to its next, for instance an open
  // connection; released when the worker ends.
  std::shared_ptr<void> state;

private:
  const std::atomic<bool>& m_stop;
};

// One bulk send: a job list worked through by a pool of worker threads. The
// object owns its threads; its destructor asks them to stop and joins them.
// Workers never wait for the window thread, so the destructor may run there.
class BulkSend {
public:
  // Carries out job `jobIndex`; exceptions count as a failed job.
  using Job = std::function<JobResult(std::size_t jobIndex, WorkerContext& worker)>;

  static constexpr int kMaxWorkers = 8;
  // Tries after the first for a temporary failure.
  static constexpr int kMaxRetries = 3;
  // The most jobs a worker takes at once, marked sending in one write. A
  // worker starts with one and doubles its take while jobs are left; a paced
  // send takes one at a time.
  static constexpr std::size_t kMaxJobsTaken = 32;

  BulkSend(WorkerKind kind, WorkerCensus& census, SendCallbacks callbacks);
  ~BulkSend();
  BulkSend(const BulkSend&) = delete;
  BulkSend& operator=(const BulkSend&) = delete;

  // The pauses before the second, third and fourth try of a job that failed
  // for the time being; the default is about 2 s, 8 s and 30 s.
  void setRetryPauses(std::vector<std::chrono::milliseconds> pauses);
  // At most this many messages a minute over all the workers, each try
  // counting; 0 (the default) for no limit. Before start().
  void setPace(int messagesPerMinute) { m_pace.setMessagesPerMinute(messagesPerMinute); }
  // Before start().
  void setJournal(JobJournal journal) { m_journal = std::move(journal); }
  // How many recipients each job has, when a job has several; before start().
  void setRecipientsPerJob(std::vector<std::size_t> counts) { m_recipientsPerJob = std::move(counts); }

  // Call on the window thread, once per object. Makes `jobCount` jobs and
  // starts up to `workerCount` workers (clamped to 1..8), returning at once
  // with the workers started and refused. `jobNames` (the address or number of each job) name the job in its
  // reason line; they may be left empty.
  WorkersStarted start(int workerCount, std::size_t jobCount, Job job, std::vector<std::string> jobNames = {});

  // No new job begins; the one each worker holds gets a short grace to learn
  // the server's answer (then sent, failed, or unknown); jobs not begun stay
  // ToDo and count as not sent.
  void requestStop();

  // True until the last worker has reported its end.
  bool running() const;
  std::size_t jobCount() const;
  std::vector<JobStatus> jobStatuses() const;
  std::vector<JobRecord> jobRecords() const;
  // The reason of the failure that stopped the whole send; empty when none did.
  std::string stopReason() const;

private:
  struct Worker {
    std::string name;
    std::thread thread;
  };

  void runWorker(Worker& worker);
  std::vector<std::size_t> claimJobs(std::size_t most);
  void releaseJobs(const std::vector<std::size_t>& jobIndexes);
  void finishJob(std::size_t jobIndex, const JobResult& result);
  JobResult carryOut(std::size_t jobIndex, WorkerContext& context) const;
  JobResult carryOutWithRetries(Worker& worker, std::size_t jobIndex, WorkerContext& context);
  void recordOutcome(std::size_t jobIndex);
  bool pause(std::chrono::milliseconds duration);
  void report(std::function<void()> work) const;
  void writeLog(const std::string& text) const;
  void endWorker(Worker& worker);

  const WorkerKind m_kind;
  WorkerCensus& m_census;
  // Shared with the reports in flight, which may run after this object ends.
  const std::shared_ptr<const SendCallbacks> m_callbacks;
  Job m_job;
  std::vector<std::string> m_jobNames;
  std::vector<std::size_t> m_recipientsPerJob;
  std::vector<std::chrono::milliseconds> m_retryPauses;
  JobJournal m_journal;
  bool m_started = false;

  mutable std::mutex m_jobsMutex;
  std::condition_variable m_stopChanged;
  std::vector<JobStatus> m_jobs;
  std::vector<JobRecord> m_records;
  std::string m_stopReason;

  // Woken by a stop request: no worker waits out its turn after one.
  SendPace m_pace;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_workersRunning{0};
  std::vector<std::unique_ptr<Worker>> m_workers;
};

}  // namespace tolvane::messaging
