#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What one SMS carries: 160 characters of the GSM 7-bit alphabet, where a
// character of its extension table ({ } [ ] ~ \ ^ | and the euro sign) takes
// two, or, as soon as any other character appears, 70 UTF-16 units, where a
// character beyond the BMP (an emoji) takes two. Providers charge by this
// rule, so counting bytes of UTF-8 would overcharge and cut characters apart.
enum class SmsAlphabet { Gsm7, Ucs2 };

struct SmsRule {
  SmsAlphabet alphabet = SmsAlphabet::Gsm7;
  int unitsPerSms = 160;
};

// The rule that applies to UTF-8 `text`. A line break counts as one unit,
// whether written CR LF, LF or CR.
SmsRule smsRuleOf(std::string_view text);

// The counter the SMS box shows: the text's units, the units the last SMS
// carries, and how many SMS go out, exactly as splitSms cuts the text (a text
// filling one SMS shows 160 / 160 / 1; an empty one 0 / 0 / 0).
struct SmsCount {
  int totalUnits = 0;
  int currentSmsUnits = 0;
  int countSms = 1;
  SmsRule rule;
};
SmsCount countSms(std::string_view text);

// The text with every line break as one LF, cut into consecutive parts of at
// most one SMS each under the rule that applies, never inside a character.
// An empty text gives no part.
std::vector<std::string> splitSms(std::string_view text);

}  // namespace tolvane::messaging
