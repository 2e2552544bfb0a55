#include "update/version_check.h"

#include <curl/curl.h>

#include <stdexcept>
#include <utility>

#include "build_settings.h"
#include "common/curl_handles.h"
#include "common/user_interface.h"

namespace tolvane::update {
namespace {

// What the callbacks collect during one transfer.
struct Transfer {
  std::string body;
  bool tooLarge = false;
  // The last status line seen; a 100 Continue comes before the real one.
  std::string statusLine;
  std::stop_token stop;
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer.body.size() + bytes > kMaxVersionPageSize) {
    transfer.tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  transfer.body.append(data, bytes);
  return bytes;
}

size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) transfer.statusLine = line;
  return size * count;
}

int checkStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// "404 Not Found" from "HTTP/1.1 404 Not Found\r\n"; the bare code when the
// line does not have that form.
std::string statusText(const std::string& statusLine, long code) {
  std::string_view rest(statusLine);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  const size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::to_string(code);
  rest.remove_prefix(blank + 1);
  const std::string codeText = std::to_string(code);
  if (!rest.starts_with(codeText)) return codeText;
  if (rest.size() > codeText.size() && rest[codeText.size()] != ' ') return codeText;
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  return std::string(rest);
}

FetchResult failed(std::string text) { return {false, {}, std::move(text)}; }

}  // namespace

VersionSource makerVersionSource() {
  VersionSource source;
  source.host = build::MakerHost;
  return source;
}

std::string versionPageUrl(const std::string& host, const std::string& path, int port) {
  return "http://" + host + ":" + std::to_string(port) + "/" + path;
}

std::string productPageUrl(std::string_view host) {
  return "http://" + std::string(host) + "/RozezodErizu/SoftwareTolvane.php";
}

FetchResult fetchVersion(const std::string& host, const std::string& path, int port, const FetchLimits& limits,
                         std::stop_token stop) {
  Transfer transfer;
  transfer.stop = std::move(stop);
  char errorText[CURL_ERROR_SIZE] = {};

  CurlEasy curl = makeCurlEasy();
  const std::string url = versionPageUrl(host, path, port);
  setCurlOption(curl.get(), CURLOPT_URL, url.c_str(), "URL");
  // Plain HTTP only, no redirects: the version page is one fixed address.
  setCurlOption(curl.get(), CURLOPT_PROTOCOLS_STR, "http", "PROTOCOLS_STR");
  setCurlOption(curl.get(), CURLOPT_FOLLOWLOCATION, 0L, "FOLLOWLOCATION");
  // Signals cannot be used for time-outs outside the main thread.
  setCurlOption(curl.get(), CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
  setCurlOption(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()), "CONNECTTIMEOUT_MS");
  setCurlOption(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()), "TIMEOUT_MS");
  setCurlOption(curl.get(), CURLOPT_ERRORBUFFER, errorText, "ERRORBUFFER");
  setCurlOption(curl.get(), CURLOPT_WRITEFUNCTION, &collectBody, "WRITEFUNCTION");
  setCurlOption(curl.get(), CURLOPT_WRITEDATA, &transfer, "WRITEDATA");
  setCurlOption(curl.get(), CURLOPT_HEADERFUNCTION, &collectHeader, "HEADERFUNCTION");
  setCurlOption(curl.get(), CURLOPT_HEADERDATA, &transfer, "HEADERDATA");
  setCurlOption(curl.get(), CURLOPT_XFERINFOFUNCTION, &checkStop, "XFERINFOFUNCTION");
  setCurlOption(curl.get(), CURLOPT_XFERINFODATA, &transfer, "XFERINFODATA");
  setCurlOption(curl.get(), CURLOPT_NOPROGRESS, 0L, "NOPROGRESS");

  const CURLcode code = curl_easy_perform(curl.get());
  if (transfer.tooLarge)
    return failed("the version page is larger than " + std::to_string(kMaxVersionPageSize) + " bytes");
  if (code != CURLE_OK) return failed(errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code));

  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return failed(statusText(transfer.statusLine, status));
  return {true, std::move(transfer.body), {}};
}

std::string failureMessage(const std::string& failure) {
  // Only this exact text means the server is there but the page is not.
  if (failure == "404 Not Found") return "Server Down. Retry later. Error : " + failure;
  return "You are Offline. Connect to internet and retry. Error : " + failure;
}

std::string updateQuestion(const std::string& latestVersion) {
  return "Update Found. Version :" + latestVersion + "\rUpdate Now ?";
}

void presentResult(const FetchResult& result, const std::string& currentVersion, const std::string& productPage) {
  if (!result.ok) {
    ui().showMessage(MessageKind::InformationDefaultTitle, failureMessage(result.failure));
    return;
  }
  if (result.body.empty()) return;
  // Any other text is news, older or newer: versions have no order here.
  if (result.body == currentVersion) {
    ui().showMessage(MessageKind::Plain, "No updates found.");
    return;
  }
  if (ui().askYesNo("Tolvane", updateQuestion(result.body))) ui().openUrl(productPage);
}

VersionChecker::VersionChecker(VersionSource source, std::string productPage)
    : m_source(std::move(source)), m_productPage(std::move(productPage)) {}

VersionChecker::~VersionChecker() {
  // The jthread asks its thread to stop and joins it.
  cancel();
}

bool VersionChecker::start(std::string currentVersion, std::function<void()> onFinished) {
  if (m_running) {
    ui().showMessage(MessageKind::Plain, "Max Updaters created");
    return false;
  }
  wait();
  m_running = true;
  m_thread = std::jthread([this, version = std::move(currentVersion),
                           done = std::move(onFinished)](std::stop_token stop) { run(stop, version, done); });
  return true;
}

void VersionChecker::cancel() { m_thread.request_stop(); }

void VersionChecker::wait() {
  if (m_thread.joinable()) m_thread.join();
}

void VersionChecker::run(std::stop_token stop, const std::string& currentVersion,
                         const std::function<void()>& onFinished) {
  FetchResult result;
  try {
    result = fetchVersion(m_source.host, m_source.path, m_source.port, m_source.limits, stop);
  } catch (const std::exception& e) {
    result = failed(e.what());
  }
  if (!stop.stop_requested()) {
    ui().runOnWindowThread([&] {
      if (!stop.stop_requested()) presentResult(result, currentVersion, m_productPage);
    });
  }
  m_running = false;
  if (onFinished) onFinished();
}

}  // namespace tolvane::update
