/*
 * Sends one text message as a series of HTTPS GET requests, one per part, over a single libcurl
 * handle, and turns a failure into a reason and a scope that tells how far it reaches. sendSms
 * checks the stop flag, the provider and the parts, sets the handle up once, then lets sendPart
 * change only the address for each part. The answer, the error buffer and the stop watch live in
 * the frame of sendSms and libcurl reaches them through raw pointers, so they must stay in place
 * until the last transfer is over.
 */
#include "messaging/sms_sender.h"

#include <algorithm>
#include <string_view>

#include "common/curl_handles.h"
#include "common/secure.h"
#include "common/text_join.h"

namespace tolvane::messaging {
namespace {

// The provider's answer is a few lines of XML; anything far larger is not it.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

struct Answer {
  std::string body;
  // Tells sendPart that collectAnswer ended the transfer itself, which libcurl reports only as a
  // general write error.
  bool tooLarge = false;
};

// Taking fewer bytes than offered makes libcurl end the transfer. The size is checked before
// appending, so the body never passes the limit: with 65,000 bytes held, a block of 1,000 is
// refused whole.
size_t collectAnswer(char* data, size_t size, size_t count, void* user) {
  auto& answer = *static_cast<Answer*>(user);
  const size_t n = size * count;
  if (answer.body.size() + n > kMaxAnswerBytes) {
    answer.tooLarge = true;
    return 0;
  }
  answer.body.append(data, n);
  return n;
}

// smsRequestAddress puts the provider into the host unencoded, so characters that would end the
// host there, such as "/", "?", "#" or "@", are refused. A colon passes, which lets a port
// through.
bool isPlausibleProvider(std::string_view provider) {
  if (provider.empty() || provider.size() > 253) return false;
  return std::all_of(provider.begin(), provider.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':';
  });
}

// A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which sendPart
// reads as a stop.
int checkStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<StopWatch*>(user)->expired() ? 1 : 0;
}

void prepareClient(CURL* handle, Answer& answer, char* errorBuffer, const NetworkOptions& options, StopWatch& stop) {
  // libcurl calls the progress function only while NOPROGRESS is 0; without this line a stop could
  // not cut a request in flight.
  setCurlOption(handle, CURLOPT_NOPROGRESS, 0L, "NOPROGRESS");
  setCurlOption(handle, CURLOPT_XFERINFOFUNCTION, checkStop, "XFERINFOFUNCTION");
  setCurlOption(handle, CURLOPT_XFERINFODATA, &stop, "XFERINFODATA");
  TransferRules rules;
  // The query carries the password, so plain http is not among the protocols.
  rules.protocols = "https";
  rules.caFile = options.caFile;
  rules.connectTimeout = options.connectTimeout;
  rules.totalTimeout = options.requestTimeout;
  applyTransferRules(handle, rules, errorBuffer);
  setCurlOption(handle, CURLOPT_WRITEFUNCTION, collectAnswer, "WRITEFUNCTION");
  setCurlOption(handle, CURLOPT_WRITEDATA, &answer, "WRITEDATA");
}

// A request address found in an error text loses its query, which holds the
// password.
std::string withoutQuery(std::string text) {
  // The query ends at a blank, a tab, a quote or the end of the text; percentEncode leaves none of
  // these inside it. The replacement does not hold the searched text, so searching again from the
  // same place moves on.
  for (auto at = text.find("?username="); at != std::string::npos; at = text.find("?username=", at)) {
    const auto end = text.find_first_of(" \t\"'", at);
    text.replace(at, end == std::string::npos ? std::string::npos : end - at, "?...");
  }
  return text;
}

// What would fail every request the same way.
bool failsEveryRequest(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return true;
    default:
      return false;
  }
}

// Shares no code with failsEveryRequest, so the order in which sendPart asks the two does not
// matter.
bool mayPassLater(CURLcode code) {
  return code == CURLE_OPERATION_TIMEDOUT || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
         code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE;
}

// Sends one part; an empty reason means the provider accepted it.
std::string sendPart(CURL* handle, Answer& answer, const char* errorBuffer, const SmsAccount& account,
                     const std::string& number, const std::string& part, FailureScope& scope) {
  scope = FailureScope::ThisJob;
  // Emptied in place, as the handle keeps a pointer to this object; otherwise the previous part's
  // answer would be read again.
  answer = {};
  {
    std::string address = smsRequestAddress(account, number, part);
    WipeOnExit wipe(address);
    // libcurl keeps its own copy of the address, so the local one can be wiped at the end of this
    // block, before the transfer runs.
    setCurlOption(handle, CURLOPT_URL, address.c_str(), "URL");
  }
  const CURLcode code = curl_easy_perform(handle);
  // Checked before the code, whose text would only speak of a failed write.
  if (answer.tooLarge) return "answer larger than " + std::to_string(kMaxAnswerBytes / 1024) + " KiB";
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    scope = FailureScope::Aborted;
    return "aborted";
  }
  if (failsEveryRequest(code)) scope = FailureScope::WholeSend;
  if (mayPassLater(code)) scope = FailureScope::Temporary;
  if (code != CURLE_OK) return errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Sets only the scope; the lines below give the reason. A 503 becomes "HTTP 503" and Temporary,
  // a 404 stays with ThisJob.
  if (status >= 500 || status == 429 || status == 408) scope = FailureScope::Temporary;
  if (status >= 300 && status < 400) return "redirect refused (HTTP " + std::to_string(status) + ")";
  if (status < 200 || status >= 300) return "HTTP " + std::to_string(status);
  // A 2xx status alone is not acceptance: the verdict stands in the body.
  SmsVerdict verdict = readSmsAnswer(answer.body);
  return verdict.accepted ? std::string() : verdict.reason;
}

}  // namespace

JobResult sendSms(const SmsAccount& account, const std::string& number, const std::vector<std::string>& parts,
                  const NetworkOptions& options) {
  const std::atomic<bool> neverStop{false};
  return sendSms(account, number, parts, options, neverStop);
}

JobResult sendSms(const SmsAccount& account, const std::string& number, const std::vector<std::string>& parts,
                  const NetworkOptions& options, const std::atomic<bool>& stopFlag) {
  StopWatch stop(stopFlag, options.stopGrace);
  // No message begins after a stop request.
  if (stop.requested()) return {false, "aborted", FailureScope::Aborted};
  if (!isPlausibleProvider(account.provider)) {
    return {false, joinText("\"", printable(account.provider), "\" is not a provider domain"), FailureScope::WholeSend};
  }
  // splitSms gives no part for an empty text; without this check the loop would not run and the
  // job would count as sent.
  if (parts.empty()) return {false, "no message parts"};
  try {
    CurlEasy client = makeCurlEasy();
    Answer answer;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    prepareClient(client.get(), answer, errorBuffer, options, stop);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // A failure need not write to the buffer, so an older text left there could be taken for
      // this part's reason.
      errorBuffer[0] = '\0';
      FailureScope scope = FailureScope::ThisJob;
      std::string reason = sendPart(client.get(), answer, errorBuffer, account, number, parts[i], scope);
      if (reason.empty()) continue;
      // A request cut on its way may have been taken.
      if (scope == FailureScope::Aborted) {
        return {false, "the send was stopped before the provider answered", FailureScope::Unanswered};
      }
      // Parts already taken are not sent again: a retry would repeat them.
      if (i > 0 && scope == FailureScope::Temporary) scope = FailureScope::ThisJob;
      if (parts.size() > 1) reason.insert(0, "part " + std::to_string(i + 1) + ": ");
      // libcurl's error texts name the host at most; this makes sure of it.
      const std::string encodedPassword = percentEncode(account.password);
      // The password is hidden both as typed and as it stands in the address: "a b" appears there
      // as "a%20b".
      return {false, printable(hideSecrets(withoutQuery(reason), {account.password, encodedPassword})), scope};
    }
    return {true, {}};
  } catch (const std::exception& error) {
    // Setting up the client or an option can throw; the caller gets this as a failed job too.
    return {false, error.what()};
  }
}

}  // namespace tolvane::messaging
