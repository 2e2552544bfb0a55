/*
 * Spaces out the messages of one send. Workers share a SendPace: each call of waitForTurn()
 * reserves a moment under the mutex, then sleeps until it comes or cancel() ends the wait.
 */
#include "messaging/send_pace.h"

#include <algorithm>
#include <cstdint>

#include "settings/settings_store.h"

namespace tolvane::messaging {

std::chrono::milliseconds paceInterval(int messagesPerMinute) {
  if (messagesPerMinute <= 0) return std::chrono::milliseconds(0);
  // Rounded up: the pace is never exceeded.
  const int perMinute = std::min(messagesPerMinute, kMaxMessagesPerMinute);
  // If the cap allows 7 a minute, 60006 / 7 gives 8572 ms, where plain division would give 8571
  // and fit seven intervals into 59997 ms.
  return std::chrono::milliseconds((60000 + perMinute - 1) / perMinute);
}

std::chrono::milliseconds paceDuration(std::size_t messages, int messagesPerMinute) {
  // Without this test `messages - 1` would wrap around for zero. Four messages at an interval of
  // 1000 ms take 3000 ms.
  if (messages == 0) return std::chrono::milliseconds(0);
  return paceInterval(messagesPerMinute) * static_cast<std::int64_t>(messages - 1);
}

SendPace::SendPace(int messagesPerMinute) { setMessagesPerMinute(messagesPerMinute); }

void SendPace::setMessagesPerMinute(int messagesPerMinute) {
  std::lock_guard lock(m_mutex);
  m_messagesPerMinute = std::max(messagesPerMinute, 0);
  m_interval = paceInterval(messagesPerMinute);
}

int SendPace::messagesPerMinute() const {
  std::lock_guard lock(m_mutex);
  return m_messagesPerMinute;
}

bool SendPace::waitForTurn() {
  std::unique_lock lock(m_mutex);
  if (m_cancel) return false;
  if (m_interval.count() == 0) return true;
  const Clock::time_point now = Clock::now();
  // A turn missed while no worker asked is not made up for: with an interval of 1000 ms and the
  // next turn at 1000, a worker arriving at 5000 goes at 5000 and the one after at 6000.
  const Clock::time_point turn = m_started ? std::max(m_nextTurn, now) : now;
  m_started = true;
  // Moved on before the wait releases the mutex, so the next worker reserves a later turn.
  m_nextTurn = turn + m_interval;
  return !m_cancelled.wait_until(lock, turn, [this] { return m_cancel; });
}

void SendPace::cancel() {
  {
    // Set under the mutex, or a worker between its test and its sleep could miss the wake-up.
    std::lock_guard lock(m_mutex);
    m_cancel = true;
  }
  m_cancelled.notify_all();
}

}  // namespace tolvane::messaging
