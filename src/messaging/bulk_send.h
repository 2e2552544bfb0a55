#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::messaging {

enum class JobStatus { ToDo, Assigned, Done };

// The two kinds of worker. Each kind has its own limit and count of live
// workers, its own name prefix and its own log texts.
enum class WorkerKind { Email, Sms };

struct JobResult {
  bool accepted = false;
  // Why the job failed, in a few words; never a secret, a request address or
  // a message body.
  std::string reason;
};

// What a send reports. Each callback runs on the window thread (through the
// user-interface facade) while the worker that reports waits for it.
struct SendCallbacks {
  // One finished log line: time stamp, blank, text.
  std::function<void(const std::string& line)> appendLog;
  std::function<void()> stepProgress;
  // The last worker of the send has written its last line. The send may not
  // be destroyed from inside this call: its thread is still returning.
  std::function<void()> allWorkersEnded;
};

// One bulk send: a job list worked through by a pool of worker threads. The
// object owns its threads; its destructor asks them to stop and joins them, so
// it must run where the facade's window-thread calls are still being served.
class BulkSend {
public:
  // Carries out job `jobIndex`; exceptions count as a failed job.
  using Job = std::function<JobResult(std::size_t jobIndex)>;

  static constexpr int kMaxWorkers = 8;

  BulkSend(WorkerKind kind, SendCallbacks callbacks);
  ~BulkSend();
  BulkSend(const BulkSend&) = delete;
  BulkSend& operator=(const BulkSend&) = delete;

  // Call on the window thread, once per object. Makes `jobCount` jobs and
  // starts up to `workerCount` workers (clamped to 1..8), returning at once
  // with the number started: a worker is not made, and the user is told so,
  // while the kind already has as many live workers as this send allows.
  int start(int workerCount, std::size_t jobCount, Job job);

  // Every worker ends after the job it holds; jobs not yet taken stay ToDo.
  void requestStop();

  // True until the last worker has reported its end.
  bool running() const;
  std::size_t jobCount() const;
  std::vector<JobStatus> jobStatuses() const;

  // Workers of `kind` alive now, across all sends.
  static int liveWorkers(WorkerKind kind);

private:
  struct Worker {
    std::string name;
    std::atomic<bool> stopRequested{false};
    std::thread thread;
  };

  void runWorker(Worker& worker);
  bool claimJob(std::size_t& jobIndex);
  void finishJob(std::size_t jobIndex);
  JobResult carryOut(std::size_t jobIndex) const;
  void writeLog(const std::string& text) const;
  void stepProgress() const;
  void endWorker(Worker& worker);

  const WorkerKind m_kind;
  const SendCallbacks m_callbacks;
  Job m_job;
  bool m_started = false;

  mutable std::mutex m_jobsMutex;
  std::vector<JobStatus> m_jobs;

  // Changed only on the window thread; read anywhere.
  std::atomic<int> m_workersRunning{0};
  std::vector<std::unique_ptr<Worker>> m_workers;
};

}  // namespace tolvane::messaging
