#pragma once

// The libcurl handles the core's senders and the version check share. Private
// to the core's sources: no public header includes this, so curl stays out of
// the core's interface.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Initialises libcurl once per process, before the first handle.
void ensureCurlReady();

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A new easy handle; throws std::runtime_error when libcurl cannot make one.
CurlEasy makeCurlEasy();

// A curl_slist that frees itself.
class CurlStringList {
public:
  CurlStringList() = default;
  ~CurlStringList();
  CurlStringList(CurlStringList&& other) noexcept;
  CurlStringList& operator=(CurlStringList&& other) noexcept;
  CurlStringList(const CurlStringList&) = delete;
  CurlStringList& operator=(const CurlStringList&) = delete;

  void append(const std::string& text);
  curl_slist* get() const { return m_list; }

private:
  curl_slist* m_list = nullptr;
};

[[noreturn]] void throwCurlOptionError(CURLcode code, const char* optionName);

// Sets an option and turns a refusal into std::runtime_error naming the option.
template <typename Value>
void setCurlOption(CURL* handle, CURLoption option, Value value, const char* optionName) {
  const CURLcode code = curl_easy_setopt(handle, option, value);
  if (code != CURLE_OK) throwCurlOptionError(code, optionName);
}

// How a client of the core reaches its server. Every client sets its handle up
// through applyTransferRules, so that the TLS floor, the certificate checks and
// the time-outs are one rule: TLS 1.2 at least, the peer's certificate and its
// host name always verified, no signals, no redirects followed by libcurl.
struct TransferRules {
  // The schemes the client may use, as CURLOPT_PROTOCOLS_STR takes them.
  const char* protocols = "https";
  // A PEM file of trusted root certificates; empty trusts the system's store.
  std::string caFile;
  std::chrono::milliseconds connectTimeout{30000};
  // The most the whole transfer may take; zero sets no such limit.
  std::chrono::milliseconds totalTimeout{0};
  // A transfer that moves no byte for this long fails; zero sets no such rule.
  // At least one of the two limits must be set, so that no transfer waits
  // forever on a silent server.
  std::chrono::seconds stallTimeout{0};
};

// Applies `rules` to `handle`, with `errorBuffer` (CURL_ERROR_SIZE bytes) for
// libcurl's own error text. Throws std::invalid_argument for rules without a
// limit in time, std::runtime_error when libcurl refuses an option.
void applyTransferRules(CURL* handle, const TransferRules& rules, char* errorBuffer);

// `text` with every occurrence of each non-empty secret replaced.
std::string hideSecrets(std::string text, const std::vector<std::string_view>& secrets);

// `text` on one line: control characters shown as \r, \n, \0 or \xNN.
std::string printable(std::string_view text);

}  // namespace tolvane
