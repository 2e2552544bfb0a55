#include "cli/bulk_send_run.h"

#include <QEventLoop>
#include <QMetaObject>
#include <cstdio>
#include <string>

namespace tolvane::cli {

SendTally runBulkSend(const std::function<int(messaging::SendCallbacks)>& start) {
  QEventLoop loop;
  SendTally tally;
  messaging::SendCallbacks callbacks;
  callbacks.appendLog = [&tally](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (line.find(" , Result : true") != std::string::npos) ++tally.accepted;
    if (line.find(" , Result : false") != std::string::npos) ++tally.failed;
  };
  // Queued: the worker that reports the end is still returning from this call.
  callbacks.allWorkersEnded = [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); };
  if (start(std::move(callbacks)) > 0) loop.exec();
  return tally;
}

}  // namespace tolvane::cli
