#pragma once

#include <atomic>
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
  // An SMTP server that sends nothing for this long fails the job; one that
  // never greets stops the send.
  std::chrono::milliseconds idleTimeout{30000};
  // The most one SMS request may take, from connecting to the last byte.
  std::chrono::milliseconds requestTimeout{60000};
  // After a stop request, how long a message already on its way may take to
  // learn the server's answer before its transfer is cut.
  std::chrono::milliseconds stopGrace{2000};
  // A worker keeps its SMTP connection for its next email; off opens one per
  // email (measured against in the benchmark).
  bool reuseConnections = true;
  // The pauses before the tries after a temporary failure.
  std::vector<std::chrono::milliseconds> retryPauses{std::chrono::seconds(2), std::chrono::seconds(8),
                                                     std::chrono::seconds(30)};
};

// Tells a transfer when a stop request cuts it: once `grace` has passed since
// the transfer first saw the request, so that a message already handed over
// can still learn the server's answer. Used on one worker's thread.
class StopWatch {
public:
  StopWatch(const std::atomic<bool>& stop, std::chrono::milliseconds grace) : m_stop(stop), m_grace(grace) {}
  bool requested() const { return m_stop.load(); }
  bool expired() {
    if (!m_stop.load()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!m_seen) {
      m_seen = true;
      m_since = now;
    }
    return now - m_since >= m_grace;
  }

private:
  const std::atomic<bool>& m_stop;
  std::chrono::milliseconds m_grace;
  bool m_seen = false;
  std::chrono::steady_clock::time_point m_since;
};

}  // namespace tolvane::messaging
