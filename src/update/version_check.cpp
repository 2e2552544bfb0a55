#include "update/version_check.h"

#include <curl/curl.h>

#include <stdexcept>
#include <utility>

#include "build_settings.h"
#include "common/user_interface.h"

namespace tolvane::update {
namespace {

void ensureCurlInitialised() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK)
    throw std::runtime_error(std::string("cannot initialise libcurl: ") + curl_easy_strerror(initialised));
}

// Owns one easy handle.
class CurlEasy {
public:
  CurlEasy() : m_handle(curl_easy_init()) {
    if (m_handle == nullptr) throw std::runtime_error("cannot create an HTTP transfer");
  }
  ~CurlEasy() {
    if (m_handle != nullptr) curl_easy_cleanup(m_handle);
  }
  CurlEasy(CurlEasy&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
  CurlEasy& operator=(CurlEasy&& other) noexcept {
    std::swap(m_handle, other.m_handle);
    return *this;
  }
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  CURL* get() const { return m_handle; }

  template <typename T>
  void set(CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(m_handle, option, value);
    if (code != CURLE_OK)
      throw std::runtime_error(std::string("cannot set up the HTTP transfer: ") + curl_easy_strerror(code));
  }

private:
  CURL* m_handle;
};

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
  ensureCurlInitialised();
  Transfer transfer;
  transfer.stop = std::move(stop);
  char errorText[CURL_ERROR_SIZE] = {};

  CurlEasy curl;
  const std::string url = versionPageUrl(host, path, port);
  curl.set(CURLOPT_URL, url.c_str());
  // Plain HTTP only, no redirects: the version page is one fixed address.
  curl.set(CURLOPT_PROTOCOLS_STR, "http");
  curl.set(CURLOPT_FOLLOWLOCATION, 0L);
  // Signals cannot be used for time-outs outside the main thread.
  curl.set(CURLOPT_NOSIGNAL, 1L);
  curl.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl.set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl.set(CURLOPT_ERRORBUFFER, errorText);
  curl.set(CURLOPT_WRITEFUNCTION, &collectBody);
  curl.set(CURLOPT_WRITEDATA, &transfer);
  curl.set(CURLOPT_HEADERFUNCTION, &collectHeader);
  curl.set(CURLOPT_HEADERDATA, &transfer);
  curl.set(CURLOPT_XFERINFOFUNCTION, &checkStop);
  curl.set(CURLOPT_XFERINFODATA, &transfer);
  curl.set(CURLOPT_NOPROGRESS, 0L);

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
