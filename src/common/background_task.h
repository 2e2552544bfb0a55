#pragma once

#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace tolvane {

// Calls handed from any thread to the thread of a receiver, each as a queued
// call on it. Posting never waits for the receiver's thread. Once the receiver
// is destroyed or the mailbox closed, nothing more is posted and the calls
// still queued are dropped when their turn comes.
class Mailbox : public std::enable_shared_from_this<Mailbox> {
public:
  // A mailbox to `receiver`, closed when the receiver is destroyed.
  static std::shared_ptr<Mailbox> to(QObject* receiver);

  void post(std::function<void()> call);
  // On the receiver's thread (its owner going first, or the receiver's own end).
  void close();
  bool isOpen() const;

private:
  explicit Mailbox(QObject* receiver) : m_receiver(receiver) {}

  mutable std::mutex m_mutex;
  QObject* m_receiver;
};

// What work run off the receiver's thread gave: its value, or the exception it threw.
template <typename T>
class Outcome {
public:
  template <typename Work>
  static Outcome of(Work& work) {
    Outcome outcome;
    try {
      if constexpr (std::is_same_v<T, std::monostate>) {
        work();
        outcome.m_value.emplace();
      } else {
        outcome.m_value.emplace(work());
      }
    } catch (...) {
      outcome.m_error = std::current_exception();
    }
    return outcome;
  }

  bool failed() const { return m_error != nullptr; }
  const std::exception_ptr& error() const { return m_error; }
  // The value, or the work's exception thrown again.
  T& value() {
    if (m_error) std::rethrow_exception(m_error);
    return *m_value;
  }

private:
  std::optional<T> m_value;
  std::exception_ptr m_error;
};

template <typename Work>
using OutcomeOf = Outcome<
    std::conditional_t<std::is_void_v<std::invoke_result_t<Work&>>, std::monostate, std::invoke_result_t<Work&>>>;

// Runs work on a worker thread, one run at a time, and hands its outcome to
// an answer on the receiver's thread as a queued call, which the worker does
// not wait for. The answer is dropped when the receiver or this task is gone
// first, and when a later run replaced its own. Owned on the receiver's
// thread; its destructor waits for the worker, which is safe there because
// the worker never waits for that thread.
class BackgroundTask {
public:
  explicit BackgroundTask(QObject* receiver) : m_mailbox(Mailbox::to(receiver)) {}
  ~BackgroundTask() {
    m_mailbox->close();
    wait();
  }
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Waits for the last worker to end, then runs `work` on a new one;
  // `answer(OutcomeOf<Work>)` runs on the receiver's thread once it is done.
  template <typename Work, typename Answer>
  void run(Work work, Answer answer) {
    using Result = OutcomeOf<Work>;
    wait();
    const std::uint64_t run = ++m_runs;
    m_thread = std::thread([this, mailbox = m_mailbox, run, work = std::move(work), answer = std::move(answer)] {
      auto outcome = std::make_shared<Result>(Result::of(work));
      // `this` is read on the receiver's thread only, and only while the
      // mailbox is open, which this task's destructor ends.
      mailbox->post([this, run, outcome, answer] {
        if (run != m_runs) return;
        wait();
        answer(std::move(*outcome));
      });
    });
  }

  // From the work: a further call on the receiver's thread (a progress
  // report), dropped as the answer is.
  void post(std::function<void()> call) const { m_mailbox->post(std::move(call)); }

  // From the start of a run until its answer is handed over or wait() returns.
  bool running() const { return m_thread.joinable(); }
  // Returns once the worker has ended; its answer still comes.
  void wait() {
    if (m_thread.joinable()) m_thread.join();
  }

private:
  std::shared_ptr<Mailbox> m_mailbox;
  std::thread m_thread;
  std::uint64_t m_runs = 0;
};

}  // namespace tolvane
