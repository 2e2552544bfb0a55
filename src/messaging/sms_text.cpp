#include "messaging/sms_text.h"

#include <charconv>
#include <cstdio>
#include <pugixml.hpp>

#include "messaging/curl_handles.h"
#include "messaging/log_line.h"

namespace tolvane::messaging {

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

std::string smsRequestAddress(const SmsAccount& account, std::string_view number, std::string_view part) {
  return "https://www." + account.provider + "/myaccount/sendsms.php?username=" + percentEncode(account.userName) +
         "&password=" + percentEncode(account.password) + "&from=" + percentEncode(account.sender) +
         "&to=" + percentEncode(number) + "&text=" + percentEncode(part);
}

std::optional<bool> readVerdictText(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "true") return true;
  if (lower == "false") return false;
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) return true;
  if (error != std::errc()) return std::nullopt;
  return value != 0;
}

SmsVerdict readSmsAnswer(std::string_view body) {
  pugi::xml_document document;
  if (!document.load_buffer(body.data(), body.size())) return {false, "answer is not XML"};
  const pugi::xml_node result = document.document_element().child("result");
  if (!result) return {false, "answer has no result element"};
  const pugi::xml_node first = result.first_child();
  const std::string_view text = first ? first.value() : "";
  if (text.empty()) return {false, "result is empty"};
  const std::optional<bool> verdict = readVerdictText(text);
  const std::string shown = printable(cutToCharacters(text, 40));
  if (!verdict) return {false, "result \"" + shown + "\" is not a verdict"};
  if (!*verdict) return {false, "result " + shown};
  return {true, {}};
}

}  // namespace tolvane::messaging
