#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace tolvane::update {

inline constexpr std::string_view kVersionPagePath = "RozezodErizu/Versions/TolvaneVersion.html";
inline constexpr int kHttpPort = 80;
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
// a loopback server in tests.
struct VersionSource {
  std::string host;
  int port = kHttpPort;
  std::string path{kVersionPagePath};
  FetchLimits limits;
};

// The maker's version page as the build names it.
VersionSource makerVersionSource();

// "http://<host>:<port>/<path>".
std::string versionPageUrl(const std::string& host, const std::string& path, int port);
// The page the update question and the about window's visit button open.
std::string productPageUrl(std::string_view host);

// What one GET gave: the body exactly as it came, or the failure's text. An
// HTTP status other than 2xx fails with the status code and the server's reason
// phrase ("404 Not Found"); anything else with the HTTP library's own text.
struct FetchResult {
  bool ok = false;
  std::string body;
  std::string failure;
};

// Fetches the version page. Blocks for at most the limits; a stop request ends
// the transfer early (the result is then a failure the caller need not show).
// Throws only when the HTTP library cannot be set up at all.
FetchResult fetchVersion(const std::string& host, const std::string& path, int port, const FetchLimits& limits = {},
                         std::stop_token stop = {});

// The texts the check shows.
std::string failureMessage(const std::string& failure);
std::string updateQuestion(const std::string& latestVersion);

// Tells the user what a fetch found, through the user interface: a failure,
// "No updates found.", nothing for an empty page, or the update question, whose
// Yes opens the product page. Nothing is downloaded or run.
void presentResult(const FetchResult& result, const std::string& currentVersion, const std::string& productPage);

// Runs one check at a time on its own thread, so the window stays responsive
// while the server is slow or silent. The result is shown on the window thread.
class VersionChecker {
public:
  VersionChecker(VersionSource source, std::string productPage);
  // Abandons a running check: the transfer stops and nothing is shown.
  ~VersionChecker();
  VersionChecker(const VersionChecker&) = delete;
  VersionChecker& operator=(const VersionChecker&) = delete;

  // Starts a check against `currentVersion`; `onFinished` runs on the checking
  // thread once the result has been shown (or the check abandoned). While a
  // check runs, shows "Max Updaters created" and returns false.
  bool start(std::string currentVersion, std::function<void()> onFinished = {});
  bool running() const { return m_running; }
  // Stops a running check without showing its result; returns at once.
  void cancel();
  // Returns when the check has ended. Not on the window thread while the result
  // still has to be handed to it.
  void wait();

private:
  void run(std::stop_token stop, const std::string& currentVersion, const std::function<void()>& onFinished);

  VersionSource m_source;
  std::string m_productPage;
  std::atomic<bool> m_running{false};
  std::jthread m_thread;
};

}  // namespace tolvane::update
