#pragma once

#include <functional>

#include "messaging/bulk_send.h"

namespace tolvane::cli {

// Runs a send of the messaging engine to its end: `start` is handed the
// callbacks and returns the workers it started. The log lines go to
// standard error as they come; the workers hand their reports to the main
// thread's event loop, which serves them meanwhile. An interrupt (Ctrl+C) or
// a termination signal calls `stop` once, and the send ends as an abort does;
// returns whether it did.
bool runBulkSend(const std::function<messaging::WorkersStarted(messaging::SendCallbacks)>& start,
                 const std::function<void()>& stop);

// Prints the summary line of a send's outcomes on standard error, then how it
// ended (done, aborted, or stopped and why); the exit code: done when every
// recipient got the message.
int summariseSend(messaging::WorkerKind kind, const std::vector<messaging::JobRecord>& records, bool aborted,
                  const std::string& stopReason);

}  // namespace tolvane::cli
