/*
 * Runs a bulk send without windows. runBulkSend starts the workers through the caller's function
 * and then stays in a local event loop, which carries out their queued reports until the callback
 * for the last worker's end quits it. A signal only sets a flag, and a timer in the same loop
 * polls it and calls stop. summariseSend prints the closing lines and picks the exit code.
 */
#include "cli/bulk_send_run.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/exit_codes.h"

namespace tolvane::cli {
namespace {

// A signal handler may do very little, so it only sets this flag; volatile sig_atomic_t is the
// type the language allows for that.
volatile std::sig_atomic_t g_stopAsked = 0;

extern "C" void askToStop(int) { g_stopAsked = 1; }

// Ctrl+C and a termination signal ask the running send to stop while this
// object lives; the previous handlers come back with its end.
class StopSignals {
public:
  StopSignals() {
    // Cleared before the handlers are installed, so a signal from an earlier send does not stop
    // this one and a new one is not wiped out.
    g_stopAsked = 0;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) m_previous[i] = std::signal(kSignals[i], askToStop);
  }
  ~StopSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) std::signal(kSignals[i], m_previous[i]);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  void (*m_previous[std::size(kSignals)])(int) = {};
};

}  // namespace

bool runBulkSend(const std::function<messaging::WorkersStarted(messaging::SendCallbacks)>& start,
                 const std::function<void()>& stop) {
  const StopSignals stopSignals;
  QEventLoop loop;
  QPointer<QEventLoop> owner(&loop);
  messaging::SendCallbacks callbacks;
  // Never waits: a report reaches the loop as a queued call, or is dropped
  // once the loop is gone.
  callbacks.post = [owner](std::function<void()> report) {
    if (owner) QMetaObject::invokeMethod(owner.data(), std::move(report), Qt::QueuedConnection);
  };
  callbacks.appendLog = [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
  callbacks.allWorkersEnded = [&loop] { loop.quit(); };
  const messaging::WorkersStarted workers = start(std::move(callbacks));
  if (workers.refused > 0) {
    std::fprintf(stderr, "tolvane-cli: Max object instances reached. (%d)\n", workers.limit);
    std::fflush(stderr);
  }
  // With no worker started, nothing would quit the loop and exec() would not return.
  if (workers.started == 0) return false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&watch, &stop] {
    if (g_stopAsked == 0) return;
    // The timer is stopped first so that stop() is called only once, while the loop runs on until
    // the workers have ended.
    watch.stop();
    std::fprintf(stderr,
                 "tolvane-cli: Stopping: no new message begins; those on their way get a moment to be "
                 "answered.\n");
    std::fflush(stderr);
    stop();
  });
  watch.start(50);
  loop.exec();
  return g_stopAsked != 0;
}

int summariseSend(messaging::WorkerKind kind, const std::vector<messaging::JobRecord>& records, bool aborted,
                  const std::string& stopReason) {
  const messaging::SendCounts counts = messaging::countOutcomes(records);
  std::fprintf(stderr, "tolvane-cli: %s\n", messaging::countsText(counts).c_str());
  std::fprintf(stderr, "tolvane-cli: %s\n", messaging::sendEndText(kind, aborted, stopReason).c_str());
  // One unsent message is enough to fail: 4 sent out of 5 records gives kExitFailed.
  return counts.sent == records.size() ? kExitDone : kExitFailed;
}

}  // namespace tolvane::cli
