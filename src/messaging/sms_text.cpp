/*
 * Builds the address of an SMS request, reads the provider's answer, and counts and cuts a text
 * into SMS. Counting and cutting both go through cutIntoParts, so the counter and the parts sent
 * cannot disagree. There a text has its line breaks unified, is decoded into characters, gets one
 * rule for its whole length and then fills part after part. The functions share no changing state.
 */
#include "messaging/sms_text.h"

#include <algorithm>
#include <cstdio>
#include <pugixml.hpp>

#include "common/curl_handles.h"
#include "common/input_checks.h"
#include "common/text.h"
#include "common/utf8.h"
#include "messaging/log_line.h"

namespace tolvane::messaging {

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (char c : text) {
    // A char may be signed, and a negative value shifted below would index outside kHex. As
    // unsigned, 0xE9 gives 14 and 9, hence "%E9".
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

// Each value in the query is encoded, so a "&" or "=" in a password or text cannot begin another
// field. The provider goes in as it is; sendSms checks its characters beforehand.
std::string smsRequestAddress(const SmsAccount& account, std::string_view number, std::string_view part) {
  return "https://www." + account.provider + "/myaccount/sendsms.php?username=" + percentEncode(account.userName) +
         "&password=" + percentEncode(account.password) + "&from=" + percentEncode(dialableNumber(account.sender)) +
         "&to=" + percentEncode(dialableNumber(number)) + "&text=" + percentEncode(part);
}

std::optional<bool> readVerdictText(std::string_view text) { return parseBoolean(text); }

// Accepts only a clear yes; every other shape of answer gets a reason of its own. With "1" in the
// result the message is accepted, "0" gives "result 0", and "maybe" is reported as not a verdict.
SmsVerdict readSmsAnswer(std::string_view body) {
  pugi::xml_document document;
  if (!document.load_buffer(body.data(), body.size())) return {false, "answer is not XML"};
  // In pugixml a missing node yields null nodes in turn, so one check after both steps is enough.
  const pugi::xml_node result = document.document_element().child("result");
  if (!result) return {false, "answer has no result element"};
  const pugi::xml_node first = result.first_child();
  // Points into the document, which must outlive it. An element as first child has no value of its
  // own and so counts as empty.
  const std::string_view text = first ? first.value() : "";
  if (text.empty()) return {false, "result is empty"};
  const std::optional<bool> verdict = readVerdictText(text);
  const std::string shown = printable(cutToCharacters(text, 40));
  if (!verdict) return {false, "result \"" + shown + "\" is not a verdict"};
  if (!*verdict) return {false, "result " + shown};
  return {true, {}};
}

namespace {

// One character of the text: its bytes and its code point (U+FFFD for a byte
// that starts no valid UTF-8 sequence, which is then a character of its own).
struct SmsCharacter {
  // A view into the text given to charactersOf, which must outlive the characters.
  std::string_view bytes;
  char32_t codePoint = 0;
};

std::vector<SmsCharacter> charactersOf(std::string_view text) {
  std::vector<SmsCharacter> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<Utf8Char> decoded = decodeUtf8(text.substr(i));
    // A byte that cannot be decoded still moves the loop on by one, so the loop ends and the
    // characters' bytes joined together give back the input.
    const std::size_t length = decoded ? decoded->length : 1;
    characters.push_back({text.substr(i, length), decoded ? decoded->codePoint : U'\uFFFD'});
    i += length;
  }
  return characters;
}

// The GSM 7-bit default alphabet (without the escape to the extension table).
constexpr std::u32string_view kGsmBasic =
    U"@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\n\u00D8\u00F8\r\u00C5\u00E5"
    U"\u0394_\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E\u00C6\u00E6\u00DF\u00C9"
    U" !\"#\u00A4%&'()*+,-./0123456789:;<=>?"
    U"\u00A1ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00C4\u00D6\u00D1\u00DC\u00A7"
    U"\u00BFabcdefghijklmnopqrstuvwxyz\u00E4\u00F6\u00F1\u00FC\u00E0";
// Sent as an escape followed by a character, hence the two units in unitsOf.
constexpr std::u32string_view kGsmExtension = U"\f^{}\\[~]|\u20AC";

// Units of one character under `alphabet`; 0 when the alphabet cannot carry it.
int unitsOf(char32_t c, SmsAlphabet alphabet) {
  // A code point above U+FFFF is a surrogate pair in UTF-16.
  if (alphabet == SmsAlphabet::Ucs2) return c > 0xFFFF ? 2 : 1;
  if (kGsmBasic.find(c) != std::u32string_view::npos) return 1;
  if (kGsmExtension.find(c) != std::u32string_view::npos) return 2;
  return 0;
}

// The text with every line break (CR LF, CR, LF) as one LF.
std::string withLfLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result += '\n';
      // Skips the LF of a CR LF. Both stand in kGsmBasic, so the pair would otherwise count as two
      // units.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

SmsRule ruleOfCharacters(const std::vector<SmsCharacter>& characters) {
  // One character outside both tables moves the whole text to 70 units, and so does an invalid
  // byte, as U+FFFD is in neither. An empty text stays with Gsm7.
  const bool gsm = std::all_of(characters.begin(), characters.end(),
                               [](const SmsCharacter& c) { return unitsOf(c.codePoint, SmsAlphabet::Gsm7) != 0; });
  return gsm ? SmsRule{SmsAlphabet::Gsm7, 160} : SmsRule{SmsAlphabet::Ucs2, 70};
}

}  // namespace

// The temporary string lives until the whole expression is done, so the views into it hold.
SmsRule smsRuleOf(std::string_view text) { return ruleOfCharacters(charactersOf(withLfLineBreaks(text))); }

namespace {

struct SmsPart {
  std::string bytes;
  int units = 0;
};

// The parts the text goes out in, each with the units it carries.
std::vector<SmsPart> cutIntoParts(std::string_view text, SmsRule& rule) {
  // Kept in a variable because the characters below are views into it.
  const std::string normalised = withLfLineBreaks(text);
  const std::vector<SmsCharacter> characters = charactersOf(normalised);
  rule = ruleOfCharacters(characters);
  std::vector<SmsPart> parts;
  SmsPart part;
  for (const SmsCharacter& c : characters) {
    const int size = unitsOf(c.codePoint, rule.alphabet);
    // Closes the part before a character that does not fit whole: at 159 units a euro sign would
    // make 161, so this part goes out with 159 and the next begins with 2. A character takes at
    // most 2 units, so no empty part is closed here.
    if (part.units + size > rule.unitsPerSms) {
      parts.push_back(std::move(part));
      // A moved-from part keeps its units, so it must be reset before it is filled again.
      part = {};
    }
    part.bytes += c.bytes;
    part.units += size;
  }
  if (!part.bytes.empty()) parts.push_back(std::move(part));
  return parts;
}

}  // namespace

SmsCount countSms(std::string_view text) {
  SmsCount count;
  const std::vector<SmsPart> parts = cutIntoParts(text, count.rule);
  // Replaces the default of 1, so an empty text counts 0. For 161 letters "a" the result is 161
  // units in all, 1 in the last SMS and 2 SMS.
  count.countSms = static_cast<int>(parts.size());
  for (const SmsPart& part : parts) count.totalUnits += part.units;
  count.currentSmsUnits = parts.empty() ? 0 : parts.back().units;
  return count;
}

std::vector<std::string> splitSms(std::string_view text) {
  SmsRule rule;
  std::vector<std::string> parts;
  // The parts belong to this loop alone, so their bytes can be moved out; the units and the rule
  // are not needed here.
  for (SmsPart& part : cutIntoParts(text, rule)) parts.push_back(std::move(part.bytes));
  return parts;
}

}  // namespace tolvane::messaging
