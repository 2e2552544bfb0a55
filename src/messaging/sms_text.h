#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::messaging {

struct SmsAccount {
  std::string provider;  // the provider's domain, without "www."
  std::string userName;
  std::string password;
  std::string sender;  // the sender's telephone number
};

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percentEncode(std::string_view text);

// The address of one request: https://www.<provider>/myaccount/sendsms.php
// with username, password, from, to and text, in that order. It carries the
// password: never log or show it.
std::string smsRequestAddress(const SmsAccount& account, std::string_view number, std::string_view part);

// A verdict text read as a settings boolean: a non-zero integer is true, zero
// false, "true"/"false" in any letter case; blanks around it are ignored.
// Anything else has no value.
std::optional<bool> readVerdictText(std::string_view text);

struct SmsVerdict {
  bool accepted = false;
  std::string reason;  // why not, when not accepted
};

// The provider's answer: the text of the first child node of the root
// element's child "result", read as a verdict.
SmsVerdict readSmsAnswer(std::string_view body);

}  // namespace tolvane::messaging
