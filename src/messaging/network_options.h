#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tolvane::messaging {

// How the senders reach their servers. The program uses the defaults; tests
// trust their own certificate authority and wait less for a silent server.
struct NetworkOptions {
  // A PEM file of trusted root certificates; empty trusts the system's store.
  std::string caFile;
  std::chrono::milliseconds connectTimeout{30000};
  // An SMTP server that sends nothing for this long fails the job.
  std::chrono::milliseconds idleTimeout{60000};
  // The most one SMS request may take, from connecting to the last byte.
  std::chrono::milliseconds requestTimeout{60000};
  // A worker keeps its SMTP connection for its next email; off opens one per
  // email (measured against in the benchmark).
  bool reuseConnections = true;
  // The pauses before the tries after a temporary failure.
  std::vector<std::chrono::milliseconds> retryPauses{std::chrono::seconds(2), std::chrono::seconds(8),
                                                     std::chrono::seconds(30)};
};

}  // namespace tolvane::messaging
