/*
 * Carries out a list of jobs, emails or SMS, on several worker threads. start() fills the job list
 * and creates the workers; each then claims jobs, notes them in the journal, runs them with
 * retries and stores their outcomes until nothing is left or a stop is asked for. The job states,
 * the records and the stop reason are shared under m_jobsMutex. Log lines and progress go out
 * through the callbacks, and the end of the workers brings the journal flush, the summary and
 * allWorkersEnded. Retry pauses, journal and pace belong before start().
 */
#include "messaging/bulk_send.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "messaging/log_line.h"

namespace tolvane::messaging {
namespace {

using namespace std::chrono_literals;

// The wording and text limit that differ between email and SMS workers; the rest of the code is
// common to both.
struct KindTexts {
  const char* namePrefix;
  const char* assigned;
  const char* result;
  const char* noJob;
  // SMS workers hold their texts with at most this many characters; 0 for no limit.
  std::size_t textLimit;
};

constexpr KindTexts kEmailTexts{"Email Thread Number ", " , Assigned Email Job Number ", " , Email Number ",
                                " no ToDo email job was found. (All email jobs are already assigned or done)", 0};
constexpr KindTexts kSmsTexts{"SMS Job Thread Number ", " , Assigned SMS Job Number ", " , SMS Job Number ",
                              " no ToDo SMS job was found. (All SMS jobs are already assigned or done)", 255};

const KindTexts& textsOf(WorkerKind kind) { return kind == WorkerKind::Email ? kEmailTexts : kSmsTexts; }

std::string limited(WorkerKind kind, std::string text) {
  const std::size_t limit = textsOf(kind).textLimit;
  return limit == 0 ? std::move(text) : cutToCharacters(text, limit);
}

// Rounded to tenths, with no decimal for whole seconds: 2000 ms gives "2 s", 1250 ms gives "1.3 s"
// and 40 ms gives "0 s".
std::string seconds(std::chrono::milliseconds duration) {
  const auto tenths = (duration.count() + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    text += '.';
    text += std::to_string(tenths % 10);
  }
  return text + " s";
}

}  // namespace

namespace {

void count(JobOutcome outcome, SendCounts& counts) {
  switch (outcome) {
    case JobOutcome::Sent:
      ++counts.sent;
      break;
    case JobOutcome::Failed:
      ++counts.failed;
      break;
    case JobOutcome::Unknown:
      ++counts.unknown;
      break;
    case JobOutcome::NotSent:
      ++counts.notSent;
      break;
  }
}

}  // namespace

// A job with several recipients counts once per recipient, not once as a job: a mail to 50 with 2
// refused adds 48 sent and 2 failed.
SendCounts countOutcomes(const std::vector<JobRecord>& records) {
  SendCounts counts;
  for (const auto& record : records) {
    if (record.recipients.empty()) count(record.outcome, counts);
    for (const auto& recipient : record.recipients) count(recipient.outcome, counts);
  }
  return counts;
}

// Unknown outcomes are named only when there are some: "5 sent, 1 failed, 0 not sent."
std::string countsText(const SendCounts& counts) {
  std::string text = std::to_string(counts.sent) + " sent, " + std::to_string(counts.failed) + " failed, ";
  if (counts.unknown > 0) text += std::to_string(counts.unknown) + " unknown (may have arrived), ";
  return text + std::to_string(counts.notSent) + " not sent.";
}

std::string sendEndText(WorkerKind kind, bool abortedByUser, const std::string& stopReason) {
  const bool email = kind == WorkerKind::Email;
  // A stop reason outranks the user's abort, so a failure that came up around the same time is
  // still told.
  if (!stopReason.empty()) {
    return std::string(email ? "Your bulk mail request stopped" : "Your bulk SMS request stopped") +
           ", since this failure would repeat for every recipient: " + stopReason;
  }
  if (abortedByUser) return email ? "Bulk email request aborted." : "Bulk SMS request aborted.";
  return email ? "Your bulk mail request has been done." : "Your bulk SMS request has been done.";
}

// The callbacks are shared, because work handed to post may still be waiting when this object is
// gone. The queued lambdas hold the callbacks and not this object.
BulkSend::BulkSend(WorkerKind kind, WorkerCensus& census, SendCallbacks callbacks)
    : m_kind(kind),
      m_census(census),
      m_callbacks(std::make_shared<const SendCallbacks>(std::move(callbacks))),
      m_retryPauses{2s, 8s, 30s} {}

// The workers use this object's members, so they are joined before any member goes. A job under
// way is finished first, which can make the destructor wait.
BulkSend::~BulkSend() {
  requestStop();
  for (auto& worker : m_workers) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

// Workers read the pauses without a lock, so they must not change once the send runs. An empty
// list means retries without a wait.
void BulkSend::setRetryPauses(std::vector<std::chrono::milliseconds> pauses) { m_retryPauses = std::move(pauses); }

WorkersStarted BulkSend::start(int workerCount, std::size_t jobCount, Job job, std::vector<std::string> jobNames) {
  if (m_started) throw std::logic_error("a bulk send is started only once");
  m_started = true;
  m_job = std::move(job);
  m_jobNames = std::move(jobNames);
  {
    std::lock_guard lock(m_jobsMutex);
    m_jobs.assign(jobCount, JobStatus::ToDo);
    m_records.assign(jobCount, JobRecord{});
    // Only jobs with more than one recipient get a record per recipient; for the others the job's
    // own outcome stands for its recipient.
    for (std::size_t i = 0; i < m_recipientsPerJob.size() && i < jobCount; ++i) {
      if (m_recipientsPerJob[i] > 1) m_records[i].recipients.assign(m_recipientsPerJob[i], RecipientRecord{});
    }
  }
  WorkersStarted outcome;
  // At least one worker is tried, even when 0 or less is asked for.
  outcome.limit = std::clamp(workerCount, 1, kMaxWorkers);
  m_census.setLimit(m_kind, outcome.limit);
  for (int i = 0; i < outcome.limit; ++i) {
    const int number = m_census.enter(m_kind);
    // The census answers 0 when it admits no further worker. The others go on and share the whole
    // job list.
    if (number == 0) {
      ++outcome.refused;
      continue;
    }
    // Each worker has its own allocation, so the reference its thread holds stays valid while the
    // vector grows.
    auto& worker = *m_workers.emplace_back(std::make_unique<Worker>());
    worker.name = limited(m_kind, textsOf(m_kind).namePrefix + std::to_string(number));
    writeLog(worker.name + " created.");
    // Counted before the thread exists, so that endWorker() cannot subtract a worker not yet
    // added.
    m_workersRunning.fetch_add(1);
    worker.thread = std::thread([this, &worker] { runWorker(worker); });
  }
  outcome.started = static_cast<int>(m_workers.size());
  return outcome;
}

// Lets the jobs under way finish but no new one begin. A second call does nothing.
void BulkSend::requestStop() {
  {
    // The flag changes under the mutex that pause() waits with. Otherwise a worker that has just
    // checked it could fall asleep after the notification and sleep out its whole pause.
    std::lock_guard lock(m_jobsMutex);
    if (m_stop.exchange(true)) return;
  }
  m_pace.cancel();
  m_stopChanged.notify_all();
}

bool BulkSend::running() const { return m_workersRunning.load() > 0; }

std::size_t BulkSend::jobCount() const {
  std::lock_guard lock(m_jobsMutex);
  return m_jobs.size();
}

std::vector<JobStatus> BulkSend::jobStatuses() const {
  std::lock_guard lock(m_jobsMutex);
  return m_jobs;
}

// A copy as of now: workers may change the records as soon as the lock is released.
std::vector<JobRecord> BulkSend::jobRecords() const {
  std::lock_guard lock(m_jobsMutex);
  return m_records;
}

std::string BulkSend::stopReason() const {
  std::lock_guard lock(m_jobsMutex);
  return m_stopReason;
}

// A known debt: to be split with its own tests; new code stays under the threshold.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void BulkSend::runWorker(Worker& worker) {
  const KindTexts& texts = textsOf(m_kind);
  // One context serves all the jobs of this worker, so a job can leave state in it for the next.
  WorkerContext context(m_stop);
  std::vector<std::size_t> taken;  // in order, the next job last
  std::size_t take = 1;
  std::string journalFailure;
  while (!m_stop.load()) {
    if (taken.empty()) {
      // Claims double, 1, 2, 4 and so on up to kMaxJobsTaken, so a long send takes the lock and
      // writes the journal less often. With a pace limit jobs are claimed singly, so none is
      // marked as being sent while it waits behind others.
      taken = claimJobs(m_pace.messagesPerMinute() > 0 ? 1 : take);
      take = std::min(take * 2, kMaxJobsTaken);
      if (taken.empty()) {
        writeLog(worker.name + texts.noJob);
        break;
      }
      // The jobs taken are on disk as being sent before the first of them is
      // handed over: a process that dies meanwhile leaves them unknown, never
      // waiting to be sent twice.
      if (m_journal.sending) {
        try {
          m_journal.sending(taken);
        } catch (const std::exception& error) {
          journalFailure = std::string("the send record cannot be written: ") + error.what();
        }
      }
      // Jobs are taken from the back, so the reversal keeps their order: 3, 4, 5 becomes 5, 4, 3,
      // and 3 goes first.
      std::reverse(taken.begin(), taken.end());
    }
    const std::size_t jobIndex = taken.back();
    const std::string number = std::to_string(jobIndex + 1);
    writeLog(worker.name + texts.assigned + number);
    // When the journal could not be written, the job is not tried at all. It fails with the scope
    // of the whole send, which stops the other workers too.
    const JobResult result = journalFailure.empty() ? carryOutWithRetries(worker, jobIndex, context)
                                                    : JobResult{false, journalFailure, FailureScope::WholeSend};
    taken.pop_back();
    finishJob(jobIndex, result);
    recordOutcome(jobIndex);
    if (result.scope == FailureScope::Aborted && !result.accepted) {
      writeLog(worker.name + texts.result + number + " , not sent (aborted)");
    } else if (result.scope == FailureScope::Unanswered && !result.accepted) {
      writeLog(worker.name + texts.result + number + " , unknown (may have arrived): " + result.reason);
    } else {
      writeLog(worker.name + texts.result + number + " , Result : " + (result.accepted ? "true" : "false"));
    }
    // An aborted job has no reason worth a line, and an unknown one had its reason in the line
    // above.
    if (!result.accepted && result.scope != FailureScope::Aborted && result.scope != FailureScope::Unanswered) {
      const std::string name = jobIndex < m_jobNames.size() ? m_jobNames[jobIndex] + ": " : std::string();
      writeLog(worker.name + " , Reason : " + name + result.reason);
    }
    for (const RefusedRecipient& refused : result.refused) writeLog(worker.name + " , Reason : " + refused.reason);
    if (!result.accepted && result.scope == FailureScope::WholeSend) {
      writeLog(worker.name + " , The send stops: this failure would repeat for every job.");
    }
    report([callbacks = m_callbacks] {
      if (callbacks->stepProgress) callbacks->stepProgress();
    });
  }
  // Taken and never begun: to do again, and waiting in the record.
  releaseJobs(taken);
  // What the jobs left in the context is released before this worker's end is reported.
  context.state.reset();
  endWorker(worker);
}

std::vector<std::size_t> BulkSend::claimJobs(std::size_t most) {
  std::lock_guard lock(m_jobsMutex);
  // A fair share of what is left for each worker still running.
  const auto left = static_cast<std::size_t>(std::count(m_jobs.begin(), m_jobs.end(), JobStatus::ToDo));
  const auto workers = static_cast<std::size_t>(std::max(1, m_workersRunning.load()));
  // The share is rounded up: 10 jobs left for 4 workers allow 3 each, even when 8 are asked for.
  // This keeps one worker from holding many jobs while the others run out. With nothing left the
  // limit is 1, but the loop finds no job and the result is empty.
  most = std::max<std::size_t>(1, std::min(most, (left + workers - 1) / workers));
  std::vector<std::size_t> claimed;
  for (std::size_t i = 0; i < m_jobs.size() && claimed.size() < most; ++i) {
    if (m_jobs[i] != JobStatus::ToDo) continue;
    m_jobs[i] = JobStatus::Assigned;
    claimed.push_back(i);
  }
  return claimed;
}

void BulkSend::releaseJobs(const std::vector<std::size_t>& jobIndexes) {
  if (jobIndexes.empty()) return;
  {
    std::lock_guard lock(m_jobsMutex);
    for (const std::size_t job : jobIndexes) m_jobs[job] = JobStatus::ToDo;
  }
  // Outside the lock, since recordOutcome() takes the same mutex.
  for (const std::size_t job : jobIndexes) recordOutcome(job);
}

// Stores the outcome and, for a failure that would hit every job, stops the whole send.
void BulkSend::finishJob(std::size_t jobIndex, const JobResult& result) {
  bool stopAll = false;
  {
    std::lock_guard lock(m_jobsMutex);
    m_jobs[jobIndex] = JobStatus::Done;
    JobRecord& record = m_records[jobIndex];
    if (result.accepted) {
      record.outcome = JobOutcome::Sent;
    } else if (result.scope == FailureScope::Aborted) {
      record.outcome = JobOutcome::NotSent;
    } else if (result.scope == FailureScope::Unanswered) {
      record.outcome = JobOutcome::Unknown;
      record.reason = result.reason;
    } else {
      record.outcome = JobOutcome::Failed;
      record.reason = result.reason;
    }
    // Every recipient first gets the job's outcome, then the refused ones are overwritten: an
    // accepted mail to three with recipient 1 refused ends as sent, failed, sent. A job without
    // recipient records passes the range check for none of them.
    for (RecipientRecord& recipient : record.recipients) recipient = {record.outcome, record.reason};
    for (const RefusedRecipient& refused : result.refused) {
      if (refused.recipient < record.recipients.size()) {
        record.recipients[refused.recipient] = {JobOutcome::Failed, refused.reason};
      }
    }
    // The first such failure gives the reason; later ones leave it alone. The exchange tells
    // whether the send was already stopping, in which case the waiting workers have been woken.
    if (!result.accepted && result.scope == FailureScope::WholeSend && m_stopReason.empty()) {
      m_stopReason = result.reason;
      stopAll = !m_stop.exchange(true);
    }
  }
  if (stopAll) {
    m_pace.cancel();
    m_stopChanged.notify_all();
  }
}

// Turns exceptions into failed results, since one leaving the thread function would end the
// process.
JobResult BulkSend::carryOut(std::size_t jobIndex, WorkerContext& context) const {
  try {
    JobResult result = m_job(jobIndex, context);
    // A reason is needed, because an empty stop reason is read as no such failure.
    if (!result.accepted && result.reason.empty()) result.reason = "not accepted";
    return result;
  } catch (const std::exception& error) {
    return {false, std::string("internal error: ") + error.what()};
  } catch (...) {
    return {false, "internal error"};
  }
}

JobResult BulkSend::carryOutWithRetries(Worker& worker, std::size_t jobIndex, WorkerContext& context) {
  // No message begins after a stop request.
  if (!m_pace.waitForTurn() || m_stop.load()) return {false, "aborted", FailureScope::Aborted};
  JobResult result = carryOut(jobIndex, context);
  // Only a temporary failure is tried again. An unanswered one is not, as the message may have
  // arrived and would then come twice.
  for (int retry = 1; !result.accepted && result.scope == FailureScope::Temporary && retry <= kMaxRetries; ++retry) {
    const auto wait =
        m_retryPauses.empty()
            ? std::chrono::milliseconds(0)
            : m_retryPauses[std::min<std::size_t>(static_cast<std::size_t>(retry - 1), m_retryPauses.size() - 1)];
    writeLog(worker.name + textsOf(m_kind).result + std::to_string(jobIndex + 1) + " , failed for now (" +
             result.reason + "), try " + std::to_string(retry + 1) + " in " + seconds(wait));
    // A retry waits for its turn like a first try, so retries keep to the pace as well.
    if (!pause(wait) || !m_pace.waitForTurn()) return {false, "aborted", FailureScope::Aborted};
    result = carryOut(jobIndex, context);
  }
  // A failure still temporary after the last try fails this job only.
  if (!result.accepted && result.scope == FailureScope::Temporary) result.scope = FailureScope::ThisJob;
  return result;
}

// The record is copied under the lock and written without it, so a slow disk does not hold up the
// other workers. A failure here is only logged and the send goes on, unlike one while noting jobs
// as being sent.
void BulkSend::recordOutcome(std::size_t jobIndex) {
  if (!m_journal.finished) return;
  JobRecord record;
  {
    std::lock_guard lock(m_jobsMutex);
    record = m_records[jobIndex];
  }
  try {
    m_journal.finished(jobIndex, record);
  } catch (const std::exception& error) {
    writeLog(std::string("The outcome of job ") + std::to_string(jobIndex + 1) +
             " cannot be recorded: " + error.what());
  }
}

// True when the time has passed, false as soon as a stop is asked for.
bool BulkSend::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(m_jobsMutex);
  return !m_stopChanged.wait_for(lock, duration, [this] { return m_stop.load(); });
}

// Without post the work runs on the calling thread. Callers do not hold m_jobsMutex here, so a
// callback may ask for jobRecords(); keep it that way, or it would deadlock.
void BulkSend::report(std::function<void()> work) const {
  if (m_callbacks->post) {
    m_callbacks->post(std::move(work));
  } else {
    work();
  }
}

void BulkSend::writeLog(const std::string& text) const {
  // The text is cut before the stamp is added, so the stamp does not use up the SMS limit.
  std::string line = stampLogLine(limited(m_kind, text), std::chrono::system_clock::now());
  report([callbacks = m_callbacks, line = std::move(line)] {
    if (callbacks->appendLog) callbacks->appendLog(line);
  });
}

void BulkSend::endWorker(Worker& worker) {
  m_census.leave(m_kind);
  writeLog(worker.name + " destroyed.");
  // fetch_sub gives the count before the subtraction, so 1 means that no other worker is running.
  // From here running() is false, although the flush and the summary are still to come;
  // allWorkersEnded is the sign that they are done.
  if (m_workersRunning.fetch_sub(1) != 1) return;
  // The last worker: the records are final now.
  if (m_journal.flush) {
    try {
      m_journal.flush();
    } catch (const std::exception& error) {
      writeLog(std::string("The outcomes of the last jobs cannot be recorded: ") + error.what());
    }
  }
  const std::vector<JobRecord> records = jobRecords();
  // Numbered from 1 like the workers' lines, so both name the same job.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].outcome != JobOutcome::NotSent) continue;
    const std::string name = i < m_jobNames.size() ? " (" + m_jobNames[i] + ")" : std::string();
    writeLog(std::string(m_kind == WorkerKind::Email ? "Email Number " : "SMS Job Number ") + std::to_string(i + 1) +
             name + " , not sent");
  }
  writeLog("Summary : " + countsText(countOutcomes(records)));
  // Reported after the summary, so the log is complete when the listener hears of the end.
  report([callbacks = m_callbacks] {
    if (callbacks->allWorkersEnded) callbacks->allWorkersEnded();
  });
}

}  // namespace tolvane::messaging
