#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tolvane::messaging {

// The time between two messages at `messagesPerMinute` (taken as at most
// kMaxMessagesPerMinute); zero without a pace (0 or less).
std::chrono::milliseconds paceInterval(int messagesPerMinute);

// How long `messages` more messages take at least at `messagesPerMinute`, the
// first going at once; zero without a pace.
std::chrono::milliseconds paceDuration(std::size_t messages, int messagesPerMinute);

// The turns of the messages of one send, shared by all its workers: at most
// so many a minute, each turn one interval after the one before, the first at
// once. Thread-safe. cancel() wakes every waiting worker at once, and no
// worker waits after it.
class SendPace {
public:
  explicit SendPace(int messagesPerMinute = 0);
  SendPace(const SendPace&) = delete;
  SendPace& operator=(const SendPace&) = delete;

  // Before the first turn is taken.
  void setMessagesPerMinute(int messagesPerMinute);
  int messagesPerMinute() const;

  // Takes the next free turn and waits for it; true when it has come, false
  // when the pace was cancelled first (the turn is then not used).
  bool waitForTurn();
  void cancel();

private:
  using Clock = std::chrono::steady_clock;

  mutable std::mutex m_mutex;
  std::condition_variable m_cancelled;
  int m_messagesPerMinute = 0;
  std::chrono::milliseconds m_interval{0};
  Clock::time_point m_nextTurn{};
  bool m_started = false;
  bool m_cancel = false;
};

}  // namespace tolvane::messaging
