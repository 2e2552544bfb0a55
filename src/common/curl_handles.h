#pragma once

// The libcurl handles the core's senders and the version check share. Private
// to the core's sources: no public header includes this, so curl stays out of
// the core's interface.

#include <curl/curl.h>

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

// `text` with every occurrence of each non-empty secret replaced.
std::string hideSecrets(std::string text, const std::vector<std::string_view>& secrets);

// `text` on one line: control characters shown as \r, \n, \0 or \xNN.
std::string printable(std::string_view text);

}  // namespace tolvane
