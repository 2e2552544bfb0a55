/*
 * Checks that work given to a BackgroundTask runs on another thread and that its outcome returns
 * to the thread that pumps Qt events. Answers and progress reports travel as queued calls, so a
 * test sees nothing until it pumps: pumpUntil waits for calls that must come, pumpAll gives
 * unwanted ones a chance to show up. The later tests delete the receiver or the task, or start a
 * second run, at chosen moments between posting and pumping.
 */
#include "common/background_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {
namespace {

// Queued calls need the application's event loop on this thread.
void ensureApplication() {
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these are
  // static like the application itself. Only the first call constructs anything; the thread that
  // makes it becomes the application's main thread.
  static int argc = 1;
  static char name[] = "background_task_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Runs this thread's queued calls until `done` holds or 10 s have passed.
template <typename Condition>
bool pumpUntil(Condition done) {
  // A condition that already holds returns without handling any event. The last done() is
  // evaluated afresh, so a condition met in the final pass still counts although the time is up.
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return done();
}

// Every call queued so far, and a little more time for any that should not come.
void pumpAll() {
  // Five passes with 2 ms between them leave a late call about 10 ms to arrive.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(2);
  }
}

class BackgroundTaskTest : public ::testing::Test {
protected:
  void SetUp() override { ensureApplication(); }
};

TEST_F(BackgroundTaskTest, WorksOffTheThreadAndAnswersOnTheReceiversThread) {
  QObject receiver;
  BackgroundTask task(&receiver);
  std::thread::id workThread;
  std::thread::id answerThread;
  std::vector<std::string> heard;
  task.run(
      [&] {
        workThread = std::this_thread::get_id();
        // Posting, rather than appending here, keeps `heard` on the pumping thread alone, so it
        // needs no lock.
        task.post([&] { heard.push_back("progress"); });
        return std::string("done");
      },
      [&](Outcome<std::string> outcome) {
        answerThread = std::this_thread::get_id();
        heard.push_back(outcome.value());
      });
  // The work may already be over, but nothing has been pumped yet: the check relies on running()
  // staying true until the answer is delivered.
  EXPECT_TRUE(task.running());
  ASSERT_TRUE(pumpUntil([&] { return heard.size() == 2; }));
  EXPECT_NE(workThread, std::this_thread::get_id());
  EXPECT_EQ(answerThread, std::this_thread::get_id());
  EXPECT_EQ(heard, (std::vector<std::string>{"progress", "done"})) << "a progress report comes before the answer";
  EXPECT_FALSE(task.running()) << "the worker has been waited for before its answer";
}

TEST_F(BackgroundTaskTest, HandsBackTheExceptionTheWorkThrew) {
  QObject receiver;
  BackgroundTask task(&receiver);
  bool answered = false;
  // The return type is spelled out because a lambda that only throws would be deduced as void, and
  // the outcome would then not be an Outcome<int>.
  task.run([]() -> int { throw std::runtime_error("the disk is full"); },
           [&](Outcome<int> outcome) {
             answered = true;
             EXPECT_TRUE(outcome.failed());
             // The inner catch checks the message and throws again, so that the outer check still
             // sees the exception's type.
             EXPECT_THROW(
                 {
                   try {
                     (void)outcome.value();
                   } catch (const std::runtime_error& error) {
                     EXPECT_STREQ(error.what(), "the disk is full");
                     throw;
                   }
                 },
                 std::runtime_error);
           });
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
}

// The receiver or the task goes first: while the work runs, or with its
// answer already queued. Either way the answer never runs.
TEST_F(BackgroundTaskTest, DropsTheAnswerWhenItsReceiverOrTaskIsGone) {
  enum class Gone { Receiver, Task };
  enum class When { WhileWorking, WithTheAnswerQueued };
  struct Case {
    const char* name;
    Gone gone;
    When when;
  };
  const std::vector<Case> cases = {
      {"receiver deleted while the work runs", Gone::Receiver, When::WhileWorking},
      {"receiver deleted with the answer queued", Gone::Receiver, When::WithTheAnswerQueued},
      {"task destroyed with the answer queued", Gone::Task, When::WithTheAnswerQueued},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto receiver = std::make_unique<QObject>();
    auto task = std::make_unique<BackgroundTask>(receiver.get());
    std::promise<void> release;
    // The work captures its own copy of this future and blocks on it in the WhileWorking case
    // until the promise is set below.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> worked{false};
    bool answered = false;
    task->run(
        [&, released] {
          if (c.when == When::WhileWorking) released.wait();
          worked = true;
        },
        [&](Outcome<std::monostate>) { answered = true; });
    if (c.when == When::WithTheAnswerQueued) {
      // The worker has posted its answer once it has ended.
      while (!worked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // `worked` turns true inside the work, before the answer is posted, so this sleep covers the
      // remaining step. Nothing is pumped meanwhile, which keeps the answer in the queue.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (c.gone == Gone::Receiver) {
      receiver.reset();
    } else {
      task.reset();
    }
    // Has to come after the receiver is deleted, to make the work outlive it, and before wait(),
    // which would otherwise block on work that is itself waiting.
    if (c.when == When::WhileWorking) release.set_value();
    if (task) task->wait();
    pumpAll();
    EXPECT_TRUE(worked);
    EXPECT_FALSE(answered);
    // The work refers to `worked` and `release`, which are declared after the task and would be
    // destroyed before it at the end of the loop body. Ending the task here avoids that order.
    task.reset();
  }
}

TEST_F(BackgroundTaskTest, OnlyTheLatestRunIsAnswered) {
  QObject receiver;
  BackgroundTask task(&receiver);
  std::vector<int> answers;
  const auto keep = [&](Outcome<int> outcome) { answers.push_back(outcome.value()); };
  task.run([] { return 1; }, keep);
  // The first run is finished but its answer has not been pumped when the second starts. Hearing
  // {2} and not {1, 2} shows that it was dropped.
  task.wait();
  task.run([] { return 2; }, keep);
  ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
  pumpAll();
  EXPECT_EQ(answers, std::vector<int>{2});
}

// Under ThreadSanitizer this is the case that matters: workers post while the
// receiver is deleted on its own thread.
TEST_F(BackgroundTaskTest, MailboxTakesPostsFromManyThreadsWhileItsReceiverGoes) {
  auto receiver = std::make_unique<QObject>();
  const std::shared_ptr<Mailbox> mailbox = Mailbox::to(receiver.get());
  // Four workers raise `posted`, so it is atomic. `delivered` can be a plain int because it
  // changes only in calls run on this thread.
  std::atomic<int> posted{0};
  int delivered = 0;
  std::vector<std::thread> workers;
  // The workers make 4 * 500 = 2000 posts, while the loop below stops pumping once 400 are
  // counted, so the deletion can fall among the remaining ones.
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        mailbox->post([&] { ++delivered; });
        ++posted;
      }
    });
  }
  while (posted < 400) QCoreApplication::processEvents();
  receiver.reset();
  // Taken after the deletion: any later increase would come from a call that ran without its
  // receiver.
  const int deliveredBefore = delivered;
  // Joining before the last pump means that all the posts have been made by then, including those
  // to the closed mailbox.
  for (std::thread& worker : workers) worker.join();
  pumpAll();
  EXPECT_FALSE(mailbox->isOpen());
  EXPECT_EQ(delivered, deliveredBefore) << "nothing reaches a receiver that is gone";
}

}  // namespace
}  // namespace tolvane
