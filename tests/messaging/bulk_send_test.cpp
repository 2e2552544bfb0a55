/*
 * Runs the bulk send engine with jobs that are plain functions, so that order, counts and log
 * lines can be checked without a mail or SMS server. A BulkSend hands numbered jobs to its worker
 * threads, reports through the callbacks of a SendRecord and counts its living workers in a
 * WorkerCensus shared between sends. Tests wait until the record has seen the end before they read
 * its lines, and use a Gate where a job must be held at a known point. The later tests cover the
 * retry rules, the pace between messages and the journal that notes each job before and after its
 * transfer.
 */
#include "messaging/bulk_send.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "peers.h"
#include "settings/settings_store.h"

namespace tolvane::messaging {
namespace {

using namespace std::chrono_literals;
using test::SendRecord;
using test::SerialUi;
using test::SilentOwner;

// A gate a job waits at until the test opens it.
class Gate {
public:
  // The gate stays open from here on, so a job that comes later passes without waiting. All
  // waiters are woken because jobs and the test share one condition variable, and waking a single
  // one could pick the wrong side.
  void open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  // Notes the arrival before it blocks, which is what lets waitForArrival() return. Waiting
  // releases the mutex, so open() can get in.
  void wait() {
    std::unique_lock lock(m_mutex);
    m_arrived = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  // Returns once at least one job is inside wait(). The flag is never reset, so an arrival that
  // came before this call is not missed.
  void waitForArrival() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_arrived; });
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Both flags go from false to true once and do not go back, so a Gate serves for one opening; a
  // test that needs another makes a new one. They are read and written under m_mutex only.
  bool m_open = false;
  bool m_arrived = false;
};

// The census and the record belong to the fixture, while the sends are locals of the test bodies.
// A send is therefore destroyed, and its workers joined, before the objects they report to.
class MessagingWorkers : public ::testing::Test {
protected:
  SerialUi m_ui;
  WorkerCensus m_census;
  SendRecord m_record;
};

// Jobs are numbered from 0 in the code and from 1 in the log, so job 0 appears as Email Job Number
// 1. With one worker the order of the lines is fixed and the whole log can be compared. The reason
// line appears only for the job that failed.
TEST_F(MessagingWorkers, OneWorkerTwoJobsWritesTheSevenLinesAndTheReasonOfTheFailure) {
  BulkSend send(WorkerKind::Email, m_census, m_record.callbacks());
  ASSERT_EQ(send.start(1, 2,
                       [](std::size_t job, WorkerContext&) {
                         return job == 0 ? JobResult{true, {}} : JobResult{false, "550 5.1.1 unknown recipient"};
                       })
                .started,
            1);
  ASSERT_TRUE(m_record.waitUntilEnded());
  EXPECT_EQ(m_record.lines(), (std::vector<std::string>{
                                  "Email Thread Number 1 created.",
                                  "Email Thread Number 1 , Assigned Email Job Number 1",
                                  "Email Thread Number 1 , Email Number 1 , Result : true",
                                  "Email Thread Number 1 , Assigned Email Job Number 2",
                                  "Email Thread Number 1 , Email Number 2 , Result : false",
                                  "Email Thread Number 1 , Reason : 550 5.1.1 unknown recipient",
                                  "Email Thread Number 1 no ToDo email job was found. (All email jobs are already "
                                  "assigned or done)",
                                  "Email Thread Number 1 destroyed.",
                                  "Summary : 1 sent, 1 failed, 0 not sent.",
                              }));
  // A failed job moves the progress on as well. For the same reason both statuses are Done: the
  // status says that a job was carried out, and the outcome is kept apart from it.
  EXPECT_EQ(m_record.progressSteps(), 2);
  EXPECT_EQ(send.jobStatuses(), (std::vector<JobStatus>{JobStatus::Done, JobStatus::Done}));
  EXPECT_FALSE(send.running());
  EXPECT_EQ(m_census.live(WorkerKind::Email), 0);
}

// The SMS wording differs from that of email in the thread's name and the job's, so it is compared
// whole too. A success has no reason line, which leaves five lines from the worker and the
// summary.
TEST_F(MessagingWorkers, SmsWorkerWithOneJobWritesFiveLines) {
  BulkSend send(WorkerKind::Sms, m_census, m_record.callbacks());
  ASSERT_GT(send.start(1, 1, [](std::size_t, WorkerContext&) { return JobResult{true, {}}; }).started, 0);
  ASSERT_TRUE(m_record.waitUntilEnded());
  EXPECT_EQ(m_record.lines(),
            (std::vector<std::string>{
                "SMS Job Thread Number 1 created.",
                "SMS Job Thread Number 1 , Assigned SMS Job Number 1",
                "SMS Job Thread Number 1 , SMS Job Number 1 , Result : true",
                "SMS Job Thread Number 1 no ToDo SMS job was found. (All SMS jobs are already assigned or done)",
                "SMS Job Thread Number 1 destroyed.",
                "Summary : 1 sent, 0 failed, 0 not sent.",
            }));
  EXPECT_EQ(m_record.progressSteps(), 1);
}

// Counts the lines that end in the given text, whichever worker wrote them. The size is checked
// first because the subtraction is unsigned and would wrap around for a line shorter than the
// ending.
int countEnding(const std::vector<std::string>& lines, const std::string& ending) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&ending](const std::string& line) {
    return line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
  }));
}

TEST_F(MessagingWorkers, EightWorkersShareThreeJobsAndTheIdleOnesEndAtOnce) {
  BulkSend send(WorkerKind::Email, m_census, m_record.callbacks());
  std::atomic<int> runs[3] = {};
  ASSERT_EQ(send.start(8, 3,
                       [&runs](std::size_t job, WorkerContext&) {
                         runs[job].fetch_add(1);
                         // Keeps the three jobs busy long enough for the other workers to look for
                         // a job, find none and end while the send is still going on.
                         std::this_thread::sleep_for(50ms);
                         return JobResult{true, {}};
                       })
                .started,
            8);
  ASSERT_TRUE(m_record.waitUntilEnded());
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);

  // A worker made after an idle one has ended takes its number again, so
  // names need not be distinct; the lines of each kind are counted instead.
  const auto lines = m_record.lines();
  EXPECT_EQ(lines.front(), "Email Thread Number 1 created.");
  EXPECT_EQ(countEnding(lines, " created."), 8);
  // Eight and not five: a worker that did carry out a job looks for another one afterwards and
  // ends on the same line as the idle ones.
  EXPECT_EQ(countEnding(lines, " no ToDo email job was found. (All email jobs are already assigned or done)"), 8);
  EXPECT_EQ(countEnding(lines, " destroyed."), 8);
  EXPECT_EQ(countEnding(lines, " , Result : true"), 3);
  // The last 11 characters are the length of " destroyed.", its leading space included. The
  // summary must come after the last worker has gone, so that line is the last but one.
  EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].size() - 11), " destroyed.");
  EXPECT_EQ(lines.back(), "Summary : 3 sent, 0 failed, 0 not sent.");
  EXPECT_EQ(m_record.progressSteps(), 3);
  EXPECT_EQ(m_census.live(WorkerKind::Email), 0);
}

TEST_F(MessagingWorkers, EveryJobIsCarriedOutExactlyOnceAcrossWorkers) {
  constexpr std::size_t kJobs = 300;
  std::vector<std::atomic<int>> runs(kJobs);
  BulkSend send(WorkerKind::Sms, m_census, m_record.callbacks());
  ASSERT_GT(send.start(8, kJobs,
                       [&runs](std::size_t job, WorkerContext&) {
                         runs[job].fetch_add(1);
                         // Jobs 0, 7, 14 and so on up to 294 fail, 43 of the 300, so that failures
                         // are mixed in among the successes. A refused job must not be handed out
                         // again either.
                         return JobResult{job % 7 != 0, "odd one out"};
                       })
                .started,
            0);
  ASSERT_TRUE(m_record.waitUntilEnded());
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;

  // Multisets keep duplicates, so a job assigned or finished twice would show up as a difference;
  // a plain set would hide it.
  std::multiset<int> assigned, finished;
  for (const auto& line : m_record.lines()) {
    if (auto at = line.find("Assigned SMS Job Number "); at != std::string::npos) {
      // 24 is the length of the text searched for, which puts the position at the number itself.
      // stoi stops at the first character that is not a digit.
      assigned.insert(std::stoi(line.substr(at + 24)));
    }
    // The comma at the front keeps the assignment lines out, since there the same words follow
    // "Assigned " instead. The text has 17 characters.
    if (auto at = line.find(", SMS Job Number "); at != std::string::npos) {
      finished.insert(std::stoi(line.substr(at + 17)));
    }
  }
  std::multiset<int> expected;
  for (std::size_t i = 1; i <= kJobs; ++i) expected.insert(static_cast<int>(i));
  EXPECT_EQ(assigned, expected);
  EXPECT_EQ(finished, expected);
  EXPECT_EQ(m_record.progressSteps(), static_cast<int>(kJobs));
  const auto statuses = send.jobStatuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), JobStatus::Done), static_cast<long>(kJobs));
}

TEST_F(MessagingWorkers, StopRequestLetsTheRunningJobFinishAndTakesNoOther) {
  Gate gate;
  BulkSend send(WorkerKind::Email, m_census, m_record.callbacks());
  ASSERT_GT(send.start(1, 10,
                       [&gate](std::size_t, WorkerContext&) {
                         gate.wait();
                         return JobResult{true, {}};
                       })
                .started,
            0);
  // The stop must come after the worker has taken its first job. Asked for earlier, it could end
  // the worker before any job began, and nothing would be sent.
  gate.waitForArrival();
  send.requestStop();
  // The request only asks: it returns while the job is still held at the gate, so the send counts
  // as running.
  EXPECT_TRUE(send.running());
  gate.open();
  ASSERT_TRUE(m_record.waitUntilEnded());

  // The worker leaves without the line about finding no job, because it did not look for one. The
  // nine jobs left are then listed one by one before the summary.
  EXPECT_EQ(m_record.lines(), (std::vector<std::string>{
                                  "Email Thread Number 1 created.",
                                  "Email Thread Number 1 , Assigned Email Job Number 1",
                                  "Email Thread Number 1 , Email Number 1 , Result : true",
                                  "Email Thread Number 1 destroyed.",
                                  "Email Number 2 , not sent",
                                  "Email Number 3 , not sent",
                                  "Email Number 4 , not sent",
                                  "Email Number 5 , not sent",
                                  "Email Number 6 , not sent",
                                  "Email Number 7 , not sent",
                                  "Email Number 8 , not sent",
                                  "Email Number 9 , not sent",
                                  "Email Number 10 , not sent",
                                  "Summary : 1 sent, 0 failed, 9 not sent.",
                              }));
  EXPECT_EQ(m_record.progressSteps(), 1);
  const auto statuses = send.jobStatuses();
  EXPECT_EQ(statuses[0], JobStatus::Done);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), JobStatus::ToDo), 9);
}

TEST_F(MessagingWorkers, DestroyingASendWaitsForItsWorkers) {
  // Declared outside the block, so that it outlives the send whose workers write to it.
  std::atomic<int> finished{0};
  {
    BulkSend send(WorkerKind::Email, m_census, m_record.callbacks());
    ASSERT_GT(send.start(4, 40,
                         [&finished](std::size_t, WorkerContext&) {
                           std::this_thread::sleep_for(5ms);
                           finished.fetch_add(1);
                           return JobResult{true, {}};
                         })
                  .started,
              0);
  }
  // Only an upper bound, because the send is destroyed while jobs may be left and the number
  // finished by then depends on timing. What must hold is that no worker is alive after the block.
  EXPECT_LE(finished.load(), 40);
  EXPECT_EQ(m_census.live(WorkerKind::Email), 0);
  // With no time allowed for waiting, this passes only if the end was already reported when the
  // destructor returned.
  EXPECT_TRUE(m_record.waitUntilEnded(0ms));
}

TEST_F(MessagingWorkers, NoMoreWorkersOfAKindLiveThanTheSendAllows) {
  Gate gate;
  BulkSend first(WorkerKind::Sms, m_census, m_record.callbacks());
  ASSERT_GT(first
                .start(1, 1,
                       [&gate](std::size_t, WorkerContext&) {
                         gate.wait();
                         return JobResult{true, {}};
                       })
                .started,
            0);
  // Makes sure that the first send's worker is alive and held inside its job when the second send
  // asks for one.
  gate.waitForArrival();
  EXPECT_EQ(m_census.live(WorkerKind::Sms), 1);

  SendRecord secondRecord;
  BulkSend second(WorkerKind::Sms, m_census, secondRecord.callbacks());
  // The census counts across sends: one SMS worker is alive and this send allows one, so the
  // single worker it asks for is refused. The result tells the caller how many started, how many
  // did not and under which limit.
  const WorkersStarted workers = second.start(1, 1, [](std::size_t, WorkerContext&) { return JobResult{true, {}}; });
  EXPECT_EQ(workers.started, 0);
  EXPECT_EQ(workers.refused, 1);
  EXPECT_EQ(workers.limit, 1);
  // Reported to the caller, which tells the user; the engine shows nothing.
  EXPECT_TRUE(m_ui.messages().empty());
  EXPECT_FALSE(second.running());
  // The other kind keeps its own count.
  EXPECT_EQ(m_census.live(WorkerKind::Email), 0);

  gate.open();
  ASSERT_TRUE(m_record.waitUntilEnded());
  EXPECT_EQ(m_census.live(WorkerKind::Sms), 0);
}

TEST_F(MessagingWorkers, AJobThatThrowsFailsWithoutStoppingTheWorker) {
  BulkSend send(WorkerKind::Email, m_census, m_record.callbacks());
  // The return type is written out because the braces in the second return give the compiler
  // nothing to deduce it from.
  ASSERT_GT(send.start(1, 2,
                       [](std::size_t job, WorkerContext&) -> JobResult {
                         if (job == 0) throw std::runtime_error("out of paper");
                         return {true, {}};
                       })
                .started,
            0);
  ASSERT_TRUE(m_record.waitUntilEnded());
  const auto lines = m_record.lines();
  ASSERT_GE(lines.size(), 6u);
  // One worker makes the positions fixed: created, job 1 assigned, its result and its reason, then
  // job 2 assigned and its result. The exception's text becomes the reason, marked as an internal
  // error, and the worker goes on to the next job.
  EXPECT_EQ(lines[2], "Email Thread Number 1 , Email Number 1 , Result : false");
  EXPECT_EQ(lines[3], "Email Thread Number 1 , Reason : internal error: out of paper");
  EXPECT_EQ(lines[5], "Email Thread Number 1 , Email Number 2 , Result : true");
}

TEST_F(MessagingWorkers, SmsLinesHoldAtMost255CharactersEmailLinesAreWhole) {
  struct Case {
    const char* name;
    WorkerKind kind;
    std::size_t expectedLength;
  };
  // Long enough to pass the limit on its own. The SMS line is cut to 255 characters with its
  // prefix included, while the email line keeps all 433: a prefix of 33 and the 400 of the reason.
  const std::string reason(400, 'r');
  const std::vector<Case> cases = {
      {"sms", WorkerKind::Sms, 255},
      {"email", WorkerKind::Email, std::string("Email Thread Number 1 , Reason : ").size() + 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRecord record;
    BulkSend send(c.kind, m_census, record.callbacks());
    ASSERT_GT(send.start(1, 1, [&reason](std::size_t, WorkerContext&) { return JobResult{false, reason}; }).started, 0);
    ASSERT_TRUE(record.waitUntilEnded());
    const auto lines = record.lines();
    const auto reasonLine =
        std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.find("Reason") != l.npos; });
    // A fatal check, because the iterator is dereferenced on the next line.
    ASSERT_NE(reasonLine, lines.end());
    EXPECT_EQ(reasonLine->size(), c.expectedLength);
  }
}

TEST_F(MessagingWorkers, WorkersNeverWaitForTheOwnerSoASendEndsWhileNoReportIsServed) {
  SilentOwner owner;
  SendCallbacks callbacks = m_record.callbacks();
  // Replaces the way reports reach the owner: they pile up in SilentOwner and do not run until the
  // test takes them. A worker that waited for a report to be served would hang here.
  callbacks.post = [&owner](std::function<void()> report) { owner.post(std::move(report)); };
  std::atomic<int> carriedOut{0};
  auto send = std::make_unique<BulkSend>(WorkerKind::Email, m_census, callbacks);
  ASSERT_GT(send->start(4, 40,
                        [&](std::size_t, WorkerContext& worker) {
                          // When the count reaches 4, all four workers are inside a transfer, and
                          // each stays there until the stop. That fixes how many jobs end as
                          // aborted.
                          carriedOut.fetch_add(1);
                          // A transfer that gives up once asked to stop.
                          while (!worker.stopRequested()) std::this_thread::sleep_for(1ms);
                          return JobResult{false, "aborted", FailureScope::Aborted};
                        })
                .started,
            0);
  while (carriedOut.load() < 4) std::this_thread::sleep_for(1ms);
  send->requestStop();
  const auto asked = std::chrono::steady_clock::now();
  // The destructor has to return although every report is still queued. One second is ample, since
  // the transfers look for the stop every millisecond.
  send.reset();  // joins; nothing has been served
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_EQ(m_census.live(WorkerKind::Email), 0);

  // Served late, the reports still arrive whole and end with the end of the send.
  for (auto& report : owner.take()) report();
  ASSERT_TRUE(m_record.waitUntilEnded(0ms));
  // Four jobs were aborted in their transfer and 36 were never begun, which makes the 40 not sent.
  // An aborted transfer is thus not counted as a failure.
  EXPECT_EQ(m_record.lines().back(), "Summary : 0 sent, 0 failed, 40 not sent.");
  EXPECT_EQ(countEnding(m_record.lines(), " , not sent (aborted)"), 4);

  // Nothing reaches an owner that has gone.
  owner.leave();
  // Its end is watched with running(), since the owner has left and the record hears nothing of
  // this send.
  BulkSend later(WorkerKind::Email, m_census, callbacks);
  ASSERT_GT(later.start(1, 1, [](std::size_t, WorkerContext&) { return JobResult{true, {}}; }).started, 0);
  while (later.running()) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(owner.take().empty());
}

TEST_F(MessagingWorkers, FailurePolicyStopsRetriesOrFailsOneJob) {
  struct Case {
    const char* name;
    FailureScope scope;
    int failingTries;  // job 1 fails this often before it succeeds
    std::string counts;
    int tries;
    bool stopped;
  };
  // Five jobs and one worker, with trouble in the second job only. Refused for itself, it costs
  // one try: 5 in all. Two temporary failures and a success make 4 + 3 = 7 tries, and failing
  // every time makes 4 + 4 = 8. A failure of the whole send stops after 2 tries and leaves 3 jobs
  // unsent.
  const std::vector<Case> cases = {
      {"one refused recipient", FailureScope::ThisJob, 99, "4 sent, 1 failed, 0 not sent.", 5, false},
      {"temporary, passes on the third try", FailureScope::Temporary, 2, "5 sent, 0 failed, 0 not sent.", 7, false},
      {"temporary every time: four tries", FailureScope::Temporary, 99, "4 sent, 1 failed, 0 not sent.", 8, false},
      {"fails for every job", FailureScope::WholeSend, 99, "1 sent, 1 failed, 3 not sent.", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRecord record;
    std::atomic<int> tries{0};
    std::atomic<int> failures{0};
    BulkSend send(WorkerKind::Email, m_census, record.callbacks());
    // Three pauses allow three retries, so a job gets four tries at most. They are kept to
    // milliseconds to make the test short.
    send.setRetryPauses({1ms, 2ms, 3ms});
    ASSERT_GT(send.start(1, 5,
                         [&](std::size_t job, WorkerContext&) {
                           tries.fetch_add(1);
                           // fetch_add returns the value before the increase: with failingTries at
                           // 2, the calls that see 0 and 1 fail and the one that sees 2 succeeds.
                           // Other jobs do not touch the counter, because the first condition ends
                           // the test for them.
                           if (job == 1 && failures.fetch_add(1) < c.failingTries)
                             return JobResult{false, "refused", c.scope};
                           return JobResult{true, {}};
                         })
                  .started,
              0);
    ASSERT_TRUE(record.waitUntilEnded());
    EXPECT_EQ(countsText(countOutcomes(send.jobRecords())), c.counts);
    EXPECT_EQ(tries.load(), c.tries);
    EXPECT_EQ(!send.stopReason().empty(), c.stopped);
  }
}

TEST_F(MessagingWorkers, AbortDuringTheRetryPauseEndsTheWorkerAtOnce) {
  BulkSend send(WorkerKind::Sms, m_census, m_record.callbacks());
  // Far longer than the limits below, so the test can pass only if the stop interrupts the pause.
  send.setRetryPauses({60s});
  ASSERT_GT(send.start(1, 3,
                       [](std::size_t, WorkerContext&) {
                         return JobResult{false, "busy", FailureScope::Temporary};
                       })
                .started,
            0);
  while (m_record.lines().size() < 3) std::this_thread::sleep_for(1ms);
  const auto asked = std::chrono::steady_clock::now();
  send.requestStop();
  ASSERT_TRUE(m_record.waitUntilEnded(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  // The job caught in its pause counts as not sent, not as failed, because it still had a try to
  // come.
  EXPECT_EQ(countsText(countOutcomes(send.jobRecords())), "0 sent, 0 failed, 3 not sent.");
}

// ---- Pace ----

TEST(MessagingPace, IntervalsRoundUpSoThePaceIsNeverExceeded) {
  struct Case {
    int perMinute;
    std::size_t messages;
    std::chrono::milliseconds interval;
    std::chrono::milliseconds duration;
  };
  // The interval is 60000 ms divided by the rate, rounded up: 7 a minute gives 8571.4 and so 8572
  // ms. The first message goes at once, so 30 messages at 100 ms take 29 intervals, 2900 ms, and
  // none take 0. A rate of zero or below means no pace, while a very high one still keeps 1 ms.
  for (const auto& c : std::vector<Case>{{0, 30, 0ms, 0ms},
                                         {-5, 30, 0ms, 0ms},
                                         {600, 30, 100ms, 2900ms},
                                         {7, 2, 8572ms, 8572ms},
                                         {600, 0, 100ms, 0ms},
                                         {kMaxMessagesPerMinute * 10, 3, 1ms, 2ms}}) {
    SCOPED_TRACE(c.perMinute);
    EXPECT_EQ(paceInterval(c.perMinute), c.interval);
    EXPECT_EQ(paceDuration(c.messages, c.perMinute), c.duration);
  }
}

TEST(MessagingPace, TurnsTakenByManyThreadsComeOneIntervalApart) {
  SendPace pace(1200);  // one turn every 50 ms
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> turns;
  // Taken before the threads exist, so no turn can have been given out earlier. Turn i must then
  // come at least i times 50 ms later, which makes 550 ms for the twelfth.
  const auto before = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pace.waitForTurn());
        std::lock_guard lock(mutex);
        // Noted after the turn was granted. A thread that is delayed here makes the time later,
        // never earlier, so a slow machine cannot break the lower bound.
        turns.push_back(std::chrono::steady_clock::now());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::sort(turns.begin(), turns.end());
  ASSERT_EQ(turns.size(), 12u);
  for (std::size_t i = 0; i < turns.size(); ++i) EXPECT_GE(turns[i] - before, 50ms * static_cast<int>(i)) << i;
}

TEST_F(MessagingWorkers, WorkersWaitingForTheirTurnEndAtOnceWhenTheSendStops) {
  struct Case {
    const char* name;
    bool failWholeSend;  // else a stop request
    const char* counts;
  };
  for (const auto& c : std::vector<Case>{{"stop request", false, "1 sent, 0 failed, 3 not sent."},
                                         {"failure of the whole send", true, "0 sent, 1 failed, 3 not sent."}}) {
    SCOPED_TRACE(c.name);
    SendRecord record;
    BulkSend send(WorkerKind::Email, m_census, record.callbacks());
    send.setPace(1);  // every turn after the first a minute later
    Gate gate;
    // One worker gets the first turn and is held at the gate; the two others are left waiting for
    // turns a minute or more away. The fourth job is not begun by anyone.
    ASSERT_EQ(send.start(3, 4,
                         [&](std::size_t, WorkerContext&) {
                           gate.wait();
                           return c.failWholeSend ? JobResult{false, "535 login refused", FailureScope::WholeSend}
                                                  : JobResult{true, {}};
                         })
                  .started,
              3);
    gate.waitForArrival();
    std::this_thread::sleep_for(50ms);  // the other workers are at their turns by now
    const auto asked = std::chrono::steady_clock::now();
    // In the second case nobody asks for a stop: the result returned once the gate opens has to
    // wake the waiting workers by itself.
    if (!c.failWholeSend) send.requestStop();
    gate.open();
    ASSERT_TRUE(record.waitUntilEnded(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    // The job at the gate is finished in both cases, as sent or as failed. The other three are not
    // sent, whether a worker was already waiting with them or not.
    EXPECT_EQ(countsText(countOutcomes(send.jobRecords())), c.counts);
  }
}

// ---- Journal ----

// What a worker tells the journal: the jobs it takes, marked together before
// the first goes (one, then more while jobs are left), each outcome after its
// transfer, and, after a stop, the jobs it took and never began.
class JournalNotes {
public:
  // The functions returned hold a pointer to this object, so it has to outlive the send that uses
  // them. The tests declare it before the send, which destroys it afterwards.
  JobJournal journal() {
    JobJournal journal;
    // A batch becomes a single event, for instance "sending 1 2", so the tests can see which jobs
    // were marked together.
    journal.sending = [this](const std::vector<std::size_t>& jobs) {
      std::string event = "sending";
      for (const std::size_t job : jobs) event += " " + std::to_string(job);
      note(event);
    };
    journal.finished = [this](std::size_t job, const JobRecord& record) {
      const char* outcome = record.outcome == JobOutcome::Sent      ? " sent"
                            : record.outcome == JobOutcome::Failed  ? " failed"
                            : record.outcome == JobOutcome::Unknown ? " unknown"
                                                                    : " not sent";
      note("finished " + std::to_string(job) + outcome);
    };
    journal.flush = [this] { note("flush"); };
    return journal;
  }
  // Called by the journal on the send's side and by the tests' own jobs, so the order of events is
  // settled under one lock.
  void note(std::string event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
  }
  // Hands out a copy made under the lock, so the caller can compare it without holding on to the
  // list.
  std::vector<std::string> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_events;
};

TEST_F(MessagingWorkers, JobsAreJournalledAsTakenBeforeTheirTransferAndEachOutcomeAfterIt) {
  JournalNotes notes;
  BulkSend send(WorkerKind::Email, m_census, m_record.callbacks());
  // One pause, and therefore one retry, is enough for the second job: its first try fails for the
  // time being and its second is refused for good.
  send.setRetryPauses({1ms});
  send.setJournal(notes.journal());
  // A plain int will do, because a single worker runs the jobs.
  int tries = 0;
  ASSERT_EQ(send.start(1, 4,
                       [&](std::size_t job, WorkerContext&) {
                         notes.note("transfer " + std::to_string(job));
                         // The second job fails for the time being once, then is refused.
                         if (job == 1 && ++tries == 1) return JobResult{false, "451 later", FailureScope::Temporary};
                         return job == 1 ? JobResult{false, "550 refused"} : JobResult{true, {}};
                       })
                .started,
            1);
  ASSERT_TRUE(m_record.waitUntilEnded());
  // The first batch is job 0 alone, the next is jobs 1 and 2, the last is job 3. The retry shows
  // as a second "transfer 1" without a new mark and with one outcome at the end. The flush comes
  // after the last outcome.
  EXPECT_EQ(notes.events(),
            (std::vector<std::string>{"sending 0", "transfer 0", "finished 0 sent", "sending 1 2", "transfer 1",
                                      "transfer 1", "finished 1 failed", "transfer 2", "finished 2 sent", "sending 3",
                                      "transfer 3", "finished 3 sent", "flush"}));
}

TEST_F(MessagingWorkers, AStopPutsTheJobsTakenAndNeverBegunBackToWaiting) {
  JournalNotes notes;
  BulkSend send(WorkerKind::Email, m_census, m_record.callbacks());
  send.setJournal(notes.journal());
  ASSERT_EQ(send.start(1, 5,
                       [&](std::size_t job, WorkerContext&) {
                         notes.note("transfer " + std::to_string(job));
                         // Called on the worker's own thread, from inside its job, so the request
                         // must not wait for the worker to end.
                         if (job == 1) send.requestStop();  // while the worker holds jobs 1 and 2
                         return JobResult{true, {}};
                       })
                .started,
            1);
  ASSERT_TRUE(m_record.waitUntilEnded());
  // Job 2 was marked together with job 1 but never transferred, so the journal is told that it was
  // not sent; otherwise its mark would stay without an outcome. Jobs 3 and 4 were not taken and do
  // not appear.
  EXPECT_EQ(notes.events(),
            (std::vector<std::string>{"sending 0", "transfer 0", "finished 0 sent", "sending 1 2", "transfer 1",
                                      "finished 1 sent", "finished 2 not sent", "flush"}));
  EXPECT_EQ(send.jobStatuses(), (std::vector<JobStatus>{JobStatus::Done, JobStatus::Done, JobStatus::ToDo,
                                                        JobStatus::ToDo, JobStatus::ToDo}));
  EXPECT_EQ(countsText(countOutcomes(send.jobRecords())), "2 sent, 0 failed, 3 not sent.");
}

TEST_F(MessagingWorkers, AJournalThatCannotRecordSendsNothingAndStopsTheSend) {
  JobJournal journal;
  // The mark is made before the transfer, so throwing here stands for a record that cannot be
  // written while nothing has gone out yet.
  journal.sending = [](const std::vector<std::size_t>&) { throw std::runtime_error("disk I/O error"); };
  BulkSend send(WorkerKind::Sms, m_census, m_record.callbacks());
  send.setJournal(journal);
  std::atomic<int> transfers{0};
  ASSERT_GT(send.start(2, 5,
                       [&](std::size_t, WorkerContext&) {
                         ++transfers;
                         return JobResult{true, {}};
                       })
                .started,
            0);
  ASSERT_TRUE(m_record.waitUntilEnded());
  // Neither of the two workers may transfer anything: a message sent without its mark could not be
  // traced later. The exception ends the whole send, not just one job, and its text becomes part
  // of the stop reason.
  EXPECT_EQ(transfers.load(), 0);
  EXPECT_NE(send.stopReason().find("the send record cannot be written: disk I/O error"), std::string::npos)
      << send.stopReason();
  EXPECT_EQ(countOutcomes(send.jobRecords()).sent, 0u);
}

}  // namespace
}  // namespace tolvane::messaging
