#include "messaging/bulk_send.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "common/user_interface.h"
#include "messaging/log_line.h"

namespace tolvane::messaging {
namespace {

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

// The live workers of one kind and how many a send of that kind allows. The
// limit is the send's worker count, so a send started while the workers of an
// aborted one are still finishing gets fewer workers, never more than asked.
struct Census {
  std::mutex mutex;
  int live = 0;
  int limit = 1;
};

Census& censusOf(WorkerKind kind) {
  static Census email;
  static Census sms;
  return kind == WorkerKind::Email ? email : sms;
}

std::string limited(WorkerKind kind, std::string text) {
  const std::size_t limit = textsOf(kind).textLimit;
  return limit == 0 ? text : cutToCharacters(text, limit);
}

}  // namespace

BulkSend::BulkSend(WorkerKind kind, SendCallbacks callbacks) : m_kind(kind), m_callbacks(std::move(callbacks)) {}

BulkSend::~BulkSend() {
  requestStop();
  for (auto& worker : m_workers) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

int BulkSend::start(int workerCount, std::size_t jobCount, Job job) {
  if (m_started) throw std::logic_error("a bulk send is started only once");
  m_started = true;
  m_job = std::move(job);
  {
    std::lock_guard lock(m_jobsMutex);
    m_jobs.assign(jobCount, JobStatus::ToDo);
  }
  workerCount = std::clamp(workerCount, 1, kMaxWorkers);

  Census& census = censusOf(m_kind);
  {
    std::lock_guard lock(census.mutex);
    census.limit = workerCount;
  }
  for (int i = 0; i < workerCount; ++i) {
    std::string name;
    {
      std::lock_guard lock(census.mutex);
      if (census.live < census.limit) {
        ++census.live;
        name = limited(m_kind, textsOf(m_kind).namePrefix + std::to_string(census.live));
      }
    }
    if (name.empty()) {
      ui().showMessage(MessageKind::Information, "Max object instanses reached. (" + std::to_string(workerCount) + ")");
      continue;
    }
    auto& worker = *m_workers.emplace_back(std::make_unique<Worker>());
    worker.name = std::move(name);
    writeLog(worker.name + " created.");
    m_workersRunning.fetch_add(1);
    worker.thread = std::thread([this, &worker] { runWorker(worker); });
  }
  return static_cast<int>(m_workers.size());
}

void BulkSend::requestStop() {
  for (auto& worker : m_workers) worker->stopRequested.store(true);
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

int BulkSend::liveWorkers(WorkerKind kind) {
  Census& census = censusOf(kind);
  std::lock_guard lock(census.mutex);
  return census.live;
}

void BulkSend::runWorker(Worker& worker) {
  const KindTexts& texts = textsOf(m_kind);
  while (!worker.stopRequested.load()) {
    std::size_t jobIndex = 0;
    if (!claimJob(jobIndex)) {
      writeLog(worker.name + texts.noJob);
      worker.stopRequested.store(true);
      break;
    }
    const std::string number = std::to_string(jobIndex + 1);
    writeLog(worker.name + texts.assigned + number);
    const JobResult result = carryOut(jobIndex);
    finishJob(jobIndex);
    writeLog(worker.name + texts.result + number + " , Result : " + (result.accepted ? "true" : "false"));
    if (!result.accepted) writeLog(worker.name + " , Reason : " + result.reason);
    stepProgress();
  }
  endWorker(worker);
}

bool BulkSend::claimJob(std::size_t& jobIndex) {
  std::lock_guard lock(m_jobsMutex);
  const auto next = std::find(m_jobs.begin(), m_jobs.end(), JobStatus::ToDo);
  if (next == m_jobs.end()) return false;
  *next = JobStatus::Assigned;
  jobIndex = static_cast<std::size_t>(next - m_jobs.begin());
  return true;
}

void BulkSend::finishJob(std::size_t jobIndex) {
  std::lock_guard lock(m_jobsMutex);
  m_jobs[jobIndex] = JobStatus::Done;
}

JobResult BulkSend::carryOut(std::size_t jobIndex) const {
  try {
    JobResult result = m_job(jobIndex);
    if (!result.accepted && result.reason.empty()) result.reason = "not accepted";
    return result;
  } catch (const std::exception& error) {
    return {false, std::string("internal error: ") + error.what()};
  } catch (...) {
    return {false, "internal error"};
  }
}

void BulkSend::writeLog(const std::string& text) const {
  const std::string line = limited(m_kind, text);
  ui().runOnWindowThread([this, &line] {
    if (m_callbacks.appendLog) m_callbacks.appendLog(stampLogLine(line, std::chrono::system_clock::now()));
  });
}

void BulkSend::stepProgress() const {
  ui().runOnWindowThread([this] {
    if (m_callbacks.stepProgress) m_callbacks.stepProgress();
  });
}

void BulkSend::endWorker(Worker& worker) {
  {
    Census& census = censusOf(m_kind);
    std::lock_guard lock(census.mutex);
    --census.live;
  }
  writeLog(worker.name + " destroyed.");
  // Counted down on the window thread, so that once the window sees the send
  // ended no worker still waits for it and the destructor's join returns.
  ui().runOnWindowThread([this] {
    if (m_workersRunning.fetch_sub(1) == 1 && m_callbacks.allWorkersEnded) m_callbacks.allWorkersEnded();
  });
}

}  // namespace tolvane::messaging
