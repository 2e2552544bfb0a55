#pragma once

#include <functional>

#include "messaging/bulk_send.h"

namespace tolvane::cli {

// How a send from the terminal ended, counted from its log.
struct SendTally {
  int accepted = 0;
  int failed = 0;
};

// Runs a send of the messaging engine to its end: `start` is handed the
// callbacks and returns the number of workers it started. The log lines go to
// standard error as they come; the main thread serves the workers'
// hand-overs meanwhile.
SendTally runBulkSend(const std::function<int(messaging::SendCallbacks)>& start);

}  // namespace tolvane::cli
