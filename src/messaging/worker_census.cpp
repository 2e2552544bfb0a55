/*
 * Checks and counts workers under one mutex, so two threads cannot both take the last place.
 */
#include "messaging/worker_census.h"

namespace tolvane::messaging {

void WorkerCensus::setLimit(WorkerKind kind, int limit) {
  std::lock_guard lock(m_mutex);
  of(kind).limit = limit;
}

int WorkerCensus::enter(WorkerKind kind) {
  std::lock_guard lock(m_mutex);
  Count& count = of(kind);
  // With 3 live and the limit lowered to 2, two must leave before one enters.
  if (count.live >= count.limit) return 0;
  return ++count.live;
}

void WorkerCensus::leave(WorkerKind kind) {
  std::lock_guard lock(m_mutex);
  --of(kind).live;
}

int WorkerCensus::live(WorkerKind kind) const {
  std::lock_guard lock(m_mutex);
  return of(kind).live;
}

}  // namespace tolvane::messaging
