/*
 * Gives libcurl's C handles owners that free them and turns its error codes into exceptions. A
 * client takes its session from makeCurlEasy, which starts the library first, and passes it to
 * applyTransferRules before the transfer. CurlStringList owns a string list, while hideSecrets and
 * printable rewrite text without touching libcurl.
 */
#include "common/curl_handles.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace tolvane {

void ensureCurlReady() {
  static std::once_flag once;
  // When the initialisation throws, call_once leaves the flag unset, so the next call tries again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl cannot start");
  });
}

CurlEasy makeCurlEasy() {
  ensureCurlReady();
  CurlEasy handle(curl_easy_init());
  if (!handle) throw std::runtime_error("libcurl cannot make a session");
  return handle;
}

CurlStringList::~CurlStringList() { curl_slist_free_all(m_list); }

CurlStringList::CurlStringList(CurlStringList&& other) noexcept : m_list(other.m_list) { other.m_list = nullptr; }

CurlStringList& CurlStringList::operator=(CurlStringList&& other) noexcept {
  // Without this test a self-move would free the list it is meant to keep.
  if (this != &other) {
    curl_slist_free_all(m_list);
    m_list = other.m_list;
    other.m_list = nullptr;
  }
  return *this;
}

void CurlStringList::append(const std::string& text) {
  // A failed append returns null and leaves the old list valid, so m_list changes only on success
  // and the destructor can still free it.
  curl_slist* grown = curl_slist_append(m_list, text.c_str());
  if (grown == nullptr) throw std::bad_alloc();
  m_list = grown;
}

void throwCurlOptionError(CURLcode code, const char* optionName) {
  throw std::runtime_error(std::string("libcurl refused ") + optionName + ": " + curl_easy_strerror(code));
}

void applyTransferRules(CURL* handle, const TransferRules& rules, char* errorBuffer) {
  if (rules.totalTimeout.count() <= 0 && rules.stallTimeout.count() <= 0) {
    throw std::invalid_argument("a transfer needs a total or a stall time-out");
  }
  // libcurl keeps the pointer, so the buffer must live as long as the handle uses it.
  setCurlOption(handle, CURLOPT_ERRORBUFFER, errorBuffer, "ERRORBUFFER");
  // Signals cannot be used for time-outs outside the main thread.
  setCurlOption(handle, CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
  setCurlOption(handle, CURLOPT_PROTOCOLS_STR, rules.protocols, "PROTOCOLS_STR");
  // A client that follows a redirect does so itself, after checking where it
  // leads: credentials belong to one origin.
  setCurlOption(handle, CURLOPT_FOLLOWLOCATION, 0L, "FOLLOWLOCATION");
  setCurlOption(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2), "SSLVERSION");
  setCurlOption(handle, CURLOPT_SSL_VERIFYPEER, 1L, "SSL_VERIFYPEER");
  setCurlOption(handle, CURLOPT_SSL_VERIFYHOST, 2L, "SSL_VERIFYHOST");
  if (!rules.caFile.empty()) setCurlOption(handle, CURLOPT_CAINFO, rules.caFile.c_str(), "CAINFO");
  setCurlOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(rules.connectTimeout.count()),
                "CONNECTTIMEOUT_MS");
  if (rules.totalTimeout.count() > 0) {
    setCurlOption(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(rules.totalTimeout.count()), "TIMEOUT_MS");
  }
  if (rules.stallTimeout.count() > 0) {
    // The two options work together: a transfer slower than 1 byte per second for the given number
    // of seconds is ended.
    setCurlOption(handle, CURLOPT_LOW_SPEED_LIMIT, 1L, "LOW_SPEED_LIMIT");
    setCurlOption(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(rules.stallTimeout.count()), "LOW_SPEED_TIME");
  }
}

std::string hideSecrets(std::string text, const std::vector<std::string_view>& secrets) {
  for (std::string_view secret : secrets) {
    if (secret.empty()) continue;
    // Going on after the three stars keeps a secret that contains a star from matching its own
    // replacement: with the secret "*", "a*b" becomes "a***b" and the search resumes at "b".
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

std::string printable(std::string_view text) {
  std::string shown;
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from hex 80 up would be negative and pass for control
    // characters below; as unsigned values they are kept.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\0') {
      shown += "\\0";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace tolvane
