#pragma once

#include <mutex>

namespace tolvane::messaging {

// The two kinds of worker. Each kind has its own limit and count of live
// workers, its own name prefix and its own log texts.
enum class WorkerKind { Email, Sms };

// The live workers of each kind and how many a send of that kind allows. One
// object for the run, owned by the session and handed to every send; the
// limit is the last send's worker count, so a send started while the workers
// of an aborted one are still finishing gets fewer workers, never more.
class WorkerCensus {
public:
  WorkerCensus() = default;
  WorkerCensus(const WorkerCensus&) = delete;
  WorkerCensus& operator=(const WorkerCensus&) = delete;

  void setLimit(WorkerKind kind, int limit);
  // Counts one more live worker and returns the new count, or 0 (nothing
  // counted) when the kind is at its limit.
  int enter(WorkerKind kind);
  void leave(WorkerKind kind);
  int live(WorkerKind kind) const;

private:
  struct Count {
    int live = 0;
    int limit = 1;
  };
  Count& of(WorkerKind kind) { return kind == WorkerKind::Email ? m_email : m_sms; }
  const Count& of(WorkerKind kind) const { return kind == WorkerKind::Email ? m_email : m_sms; }

  mutable std::mutex m_mutex;
  Count m_email;
  Count m_sms;
};

}  // namespace tolvane::messaging
