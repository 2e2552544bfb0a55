#pragma once

#include <functional>

#include "messaging/bulk_send.h"

namespace tolvane::cli {

// Runs a send of the messaging engine to its end: `start` is handed the
// callbacks and returns the workers it started. The log lines go to
// standard error as they come; the workers hand their reports to the main
// thread's event loop, which serves them meanwhile.
void runBulkSend(const std::function<messaging::WorkersStarted(messaging::SendCallbacks)>& start);

// Prints the summary line of a send's outcomes on standard error; the exit
// code: done when every recipient got the message.
int summariseSend(const std::vector<messaging::JobRecord>& records);

}  // namespace tolvane::cli
