/*
 * Fetches a version page with libcurl and compares its text with the running version. fetchVersion
 * makes one blocking transfer, during which the callbacks fill and read a Transfer on its stack.
 * VersionChecker runs that on a background task and passes the result to the caller's function,
 * and findVersion turns such a result into a finding. One stop token per check both ends the
 * transfer and holds back its result.
 */
#include "update/version_check.h"

#include <curl/curl.h>

#include <stdexcept>
#include <utility>

#include "build_settings.h"
#include "common/curl_handles.h"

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
  // Checked before appending, so the body never grows past the limit: with 65,000 bytes held, a
  // block of 1,000 is refused, while a body of exactly 65,536 passes.
  if (transfer.body.size() + bytes > kMaxVersionPageSize) {
    transfer.tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  transfer.body.append(data, bytes);
  return bytes;
}

size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // libcurl does not end header data with a zero byte, so the length has to come from the
  // arguments.
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) transfer.statusLine = line;
  return size * count;
}

int checkStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl abort the transfer.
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
  std::string codeText = std::to_string(code);
  if (!rest.starts_with(codeText)) return codeText;
  // The code must be a whole word: for 404, "404 Not Found" passes but "4045" gives the bare
  // "404". A line without a reason phrase, "HTTP/2 404 ", also ends as "404" once its blank is
  // trimmed.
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

std::string versionPageUrl(const VersionSource& source) {
  std::string url = "https://";
  url += source.host;
  url += ":";
  url += std::to_string(source.port);
  url += "/";
  url += source.path;
  return url;
}

std::string productPageUrl(std::string_view host) {
  return "http://" + std::string(host) + "/RozezodErizu/SoftwareTolvane.php";
}

FetchResult fetchVersion(const VersionSource& source, std::stop_token stop) {
  Transfer transfer;
  transfer.stop = std::move(stop);
  char errorText[CURL_ERROR_SIZE] = {};

  CurlEasy curl = makeCurlEasy();
  const std::string url = versionPageUrl(source);
  setCurlOption(curl.get(), CURLOPT_URL, url.c_str(), "URL");
  // HTTPS only, no redirects: the version page is one fixed address, and its
  // server proves who it is.
  TransferRules rules;
  rules.protocols = "https";
  rules.caFile = source.caFile;
  rules.connectTimeout = source.limits.connect;
  rules.totalTimeout = source.limits.total;
  applyTransferRules(curl.get(), rules, errorText);
  setCurlOption(curl.get(), CURLOPT_WRITEFUNCTION, &collectBody, "WRITEFUNCTION");
  setCurlOption(curl.get(), CURLOPT_WRITEDATA, &transfer, "WRITEDATA");
  setCurlOption(curl.get(), CURLOPT_HEADERFUNCTION, &collectHeader, "HEADERFUNCTION");
  setCurlOption(curl.get(), CURLOPT_HEADERDATA, &transfer, "HEADERDATA");
  setCurlOption(curl.get(), CURLOPT_XFERINFOFUNCTION, &checkStop, "XFERINFOFUNCTION");
  setCurlOption(curl.get(), CURLOPT_XFERINFODATA, &transfer, "XFERINFODATA");
  // libcurl skips the progress callback by default; without this line checkStop would not run and
  // a stop request would go unseen.
  setCurlOption(curl.get(), CURLOPT_NOPROGRESS, 0L, "NOPROGRESS");

  const CURLcode code = curl_easy_perform(curl.get());
  // Comes before the check of the code, because a refused block also ends as a write error, whose
  // text would hide the real reason.
  if (transfer.tooLarge)
    return failed("the version page is larger than " + std::to_string(kMaxVersionPageSize) + " bytes");
  // The error buffer can stay empty on a failure; the library's general text for the code then
  // stands in.
  if (code != CURLE_OK) return failed(errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code));

  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return failed(statusText(transfer.statusLine, status));
  return {true, std::move(transfer.body), {}};
}

VersionFinding findVersion(const FetchResult& result, const std::string& currentVersion) {
  if (!result.ok) return VersionFinding::Failed;
  if (result.body.empty()) return VersionFinding::Unknown;
  // Compared byte for byte, so even a trailing line break in the page counts as a different
  // version.
  return result.body == currentVersion ? VersionFinding::Current : VersionFinding::Different;
}

VersionChecker::VersionChecker(VersionSource source, QObject* receiver)
    : m_source(std::move(source)), m_task(receiver) {}

// The task then waits for the checking thread, which the stop ends soon.
VersionChecker::~VersionChecker() { cancel(); }

bool VersionChecker::start(std::function<void(const FetchResult&)> onResult) {
  if (running()) return false;
  // A stop request cannot be taken back, so each check needs a fresh source; with the old one, a
  // start after cancel() would be stopped at once.
  m_stop = std::stop_source();
  m_task.run(
      [source = m_source, stop = m_stop.get_token()] {
        // Turns an exception from the setup into an ordinary failed result, so the caller's
        // function has one form of failure to handle.
        try {
          return fetchVersion(source, stop);
        } catch (const std::exception& e) {
          return failed(e.what());
        }
      },
      [stop = m_stop.get_token(), take = std::move(onResult)](Outcome<FetchResult> outcome) {
        // Asked again here because cancel() may come after the transfer has finished but before
        // its result is handed over.
        if (!stop.stop_requested() && take) take(outcome.value());
      });
  return true;
}

void VersionChecker::cancel() { m_stop.request_stop(); }

void VersionChecker::wait() { m_task.wait(); }

}  // namespace tolvane::update
