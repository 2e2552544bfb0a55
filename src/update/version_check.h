#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/background_task.h"

namespace tolvane::update {

inline constexpr std::string_view kVersionPagePath = "RozezodErizu/Versions/TolvaneVersion.html";
inline constexpr int kHttpsPort = 443;
// A version page is a few bytes; anything much larger is not one, and is not
// worth holding in memory or showing in a question.
inline constexpr std::size_t kMaxVersionPageSize = 64 * 1024;

// How long the fetch may take before it counts as failed. The window does not
// wait for it, but the user waits for an answer.
struct FetchLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{20'000};
};

// Where the version page is fetched from: the maker's server in the program,
// a loopback server in tests. Always over HTTPS, the server's certificate
// checked against `caFile` (a PEM file of trusted roots) or, when that is
// empty, the system's store.
struct VersionSource {
  std::string host;
  int port = kHttpsPort;
  std::string path{kVersionPagePath};
  FetchLimits limits;
  std::string caFile;
};

// The maker's version page as the build names it.
VersionSource makerVersionSource();

// "https://<host>:<port>/<path>".
std::string versionPageUrl(const VersionSource& source);
// The page the update question and the about window's visit button open.
std::string productPageUrl(std::string_view host);

// What one GET gave: the body exactly as it came, or the failure's text. An
// HTTP status other than 2xx fails with the status code and the server's reason
// phrase ("404 Not Found"); anything else (a certificate that does not check
// out, a server that speaks no TLS) with the HTTP library's own text.
struct FetchResult {
  bool ok = false;
  std::string body;
  std::string failure;
};

// Fetches the version page over HTTPS with the certificate and the host name
// verified; no other protocol is spoken and no redirect followed. Blocks for
// at most the limits; a stop request ends the transfer early (the result is
// then a failure the caller need not show). Throws only when the HTTP library
// cannot be set up at all.
FetchResult fetchVersion(const VersionSource& source, std::stop_token stop = {});

// What a fetch says about the running version. Versions have no order here:
// any other text is news, older or newer.
enum class VersionFinding {
  Failed,     // the page could not be fetched: FetchResult::failure says why
  Unknown,    // the page is empty: nothing to tell
  Current,    // the page names the running version
  Different,  // the page names another version, in FetchResult::body
};
VersionFinding findVersion(const FetchResult& result, const std::string& currentVersion);

// Runs one check at a time on its own thread, so the window stays responsive
// while the server is slow or silent; the result is handed to the receiver's
// thread as a queued call the checking thread does not wait for.
class VersionChecker {
public:
  VersionChecker(VersionSource source, QObject* receiver);
  // Abandons a running check: the transfer stops and no result is handed over.
  ~VersionChecker();
  VersionChecker(const VersionChecker&) = delete;
  VersionChecker& operator=(const VersionChecker&) = delete;

  // Starts a check: `onResult` gets the result on the receiver's thread,
  // unless the check is abandoned or the receiver gone first. Returns false,
  // and starts nothing, while a check runs.
  [[nodiscard]] bool start(std::function<void(const FetchResult&)> onResult);
  // Until the result has been handed over, or wait() has returned.
  bool running() const { return m_task.running(); }
  // Stops a running check without handing over its result; returns at once.
  void cancel();
  // Returns when the checking thread has ended.
  void wait();

private:
  VersionSource m_source;
  std::stop_source m_stop;
  BackgroundTask m_task;
};

}  // namespace tolvane::update
