#include "cli/bulk_send_run.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <cstdio>
#include <string>

#include "cli/exit_codes.h"

namespace tolvane::cli {

void runBulkSend(const std::function<messaging::WorkersStarted(messaging::SendCallbacks)>& start) {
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
  if (workers.started > 0) loop.exec();
}

int summariseSend(const std::vector<messaging::JobRecord>& records) {
  const messaging::SendCounts counts = messaging::countOutcomes(records);
  std::fprintf(stderr, "tolvane-cli: %s\n", messaging::countsText(counts).c_str());
  return counts.sent == records.size() ? kExitDone : kExitFailed;
}

}  // namespace tolvane::cli
