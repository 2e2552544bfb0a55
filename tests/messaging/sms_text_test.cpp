/*
 * Checks how SMS request addresses are built and escaped, how a provider's answer becomes a
 * verdict, and how a text is counted and cut into parts. Most tests run a table of cases through
 * one function, with SCOPED_TRACE naming the row that fails and EXPECT letting the remaining rows
 * run.
 */
#include "messaging/sms_text.h"

#include <gtest/gtest.h>

namespace tolvane::messaging {
namespace {

TEST(MessagingPercentEncoding, EveryByteButUnreservedOnesIsEscaped) {
  // Escaping works on bytes, so é gives two escapes and € three. The NUL row passes an explicit
  // length, because a plain literal would end at the NUL and test an empty text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"+4712345678", "%2B4712345678"},
      {"a&to=b", "a%26to%3Db"},
      {"line\r\nnext", "line%0D%0Anext"},
      {"50% off #1 ?", "50%25%20off%20%231%20%3F"},
      {"é€", "%C3%A9%E2%82%AC"},
      {"/", "%2F"},
      {std::string("\0", 1), "%00"},
  };
  for (const auto& [text, encoded] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(percentEncode(text), encoded);
  }
}

TEST(MessagingSmsRequest, QueryPairsStandInTheirOrder) {
  // The password holds & and =, which have a meaning of their own in a query. Unescaped, the &
  // would cut the password to "p".
  const SmsAccount account{"provider.example", "user name", "p&ss=", "+100"};
  EXPECT_EQ(smsRequestAddress(account, "+200", "Hi there"),
            "https://www.provider.example/myaccount/sendsms.php?username=user%20name&password=p%26ss%3D"
            "&from=%2B100&to=%2B200&text=Hi%20there");
}

TEST(MessagingSmsRequest, NumbersGoWithoutTheirFormatting) {
  // The plus and the digits stay. The 0 in parentheses is a digit like the others, so "+44 (0)20"
  // becomes +44020.
  const SmsAccount account{"provider.example", "u", "p", "+44 (0)20 7946-0958"};
  EXPECT_EQ(smsRequestAddress(account, "+33 6.12/34 56 78", "x"),
            "https://www.provider.example/myaccount/sendsms.php?username=u&password=p"
            "&from=%2B4402079460958&to=%2B33612345678&text=x");
}

TEST(MessagingVerdict, ReadsLikeASettingsBoolean) {
  // Whole numbers other than zero are true, even a negative one or one of twenty digits that fits
  // no 64-bit integer. nullopt means that the text holds no verdict and must stay apart from
  // false.
  const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
      {"1", true},          {"2", true},           {"-1", true},         {"0", false},
      {"00", false},        {"true", true},        {"TRUE", true},       {"True", true},
      {"false", false},     {"FALSE", false},      {" 1\n", true},       {"99999999999999999999", true},
      {"", std::nullopt},   {"yes", std::nullopt}, {"1x", std::nullopt}, {"0.5", std::nullopt},
      {"+1", std::nullopt},
  };
  for (const auto& [text, verdict] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readVerdictText(text), verdict);
  }
}

TEST(MessagingSmsAnswer, OnlyAResultElementWithATrueVerdictAccepts) {
  struct Case {
    const char* name;
    std::string body;
    bool accepted;
    std::string reason;
  };
  // Only a result element directly under the root counts: resultstring must not match by its
  // prefix, and a result one level deeper is not found. The text must be the element's own, so a 1
  // inside a child element reads as empty.
  const std::vector<Case> cases = {
      {"one", "<?xml version=\"1.0\"?><SmsResponse><result>1</result></SmsResponse>", true, ""},
      {"words", "<r><resultstring>success</resultstring><result>TRUE</result></r>", true, ""},
      {"zero", "<r><result>0</result><description>no credit</description></r>", false, "result 0"},
      {"empty", "<r><result></result></r>", false, "result is empty"},
      {"not a verdict", "<r><result>maybe</result></r>", false, "result \"maybe\" is not a verdict"},
      {"element first", "<r><result><b>1</b></result></r>", false, "result is empty"},
      {"no result", "<r><status>1</status></r>", false, "answer has no result element"},
      {"nested deeper", "<r><x><result>1</result></x></r>", false, "answer has no result element"},
      {"not xml", "result=1", false, "answer is not XML"},
      {"nothing", "", false, "answer is not XML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SmsVerdict verdict = readSmsAnswer(c.body);
    EXPECT_EQ(verdict.accepted, c.accepted);
    EXPECT_EQ(verdict.reason, c.reason);
  }
}

// Repeats whole pieces: a two-byte letter taken 161 times gives 161 characters but 322 bytes.
std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The counter and the cut together: what the SMS box shows and the parts that
// are sent, in characters under the rule that applies to the text.
TEST(MessagingSmsParts, CounterAndCutFollowTheAlphabetOfTheText) {
  // total counts the units of the whole text, current those in the last part, and count the parts:
  // 161 ASCII letters give 161, 1 and 2.
  struct Case {
    std::string name;
    std::string text;
    SmsAlphabet alphabet;
    int total, current, count;
    std::vector<std::size_t> partCharacters;  // length in bytes of each part
  };
  const std::string a = "a";
  const std::string brace = "{";
  const std::string accentedOutsideGsm = "\xC3\xA1";  // á
  const std::string accentedInGsm = "\xC3\xA9";       // é
  const std::string emoji = "\xF0\x9F\x98\x80";       // U+1F600
  const std::string cyrillic = "\xD0\x96";
  // A part holds 160 units in the GSM alphabet and 70 in UCS-2, also when there are several parts.
  // A character of two units moves whole to the next part: 69 letters and an emoji make 71 units,
  // cut as 69 and 2.
  const std::vector<Case> cases = {
      {"empty", "", SmsAlphabet::Gsm7, 0, 0, 0, {}},
      {"159 ASCII", repeated(a, 159), SmsAlphabet::Gsm7, 159, 159, 1, {159}},
      {"160 ASCII", repeated(a, 160), SmsAlphabet::Gsm7, 160, 160, 1, {160}},
      {"161 ASCII", repeated(a, 161), SmsAlphabet::Gsm7, 161, 1, 2, {160, 1}},
      {"320 ASCII", repeated(a, 320), SmsAlphabet::Gsm7, 320, 160, 2, {160, 160}},
      {"CR LF is one character", "ab\r\ncd", SmsAlphabet::Gsm7, 5, 5, 1, {5}},
      {"LF is one character", "ab\ncd", SmsAlphabet::Gsm7, 5, 5, 1, {5}},
      {"extension character takes two", "a{b", SmsAlphabet::Gsm7, 4, 4, 1, {3}},
      {"161 extension characters", repeated(brace, 161), SmsAlphabet::Gsm7, 322, 2, 3, {80, 80, 1}},
      {"extension character never split", repeated(a, 159) + "{", SmsAlphabet::Gsm7, 161, 2, 2, {159, 1}},
      {"accented letter of the GSM alphabet", repeated(accentedInGsm, 161), SmsAlphabet::Gsm7, 161, 1, 2, {320, 2}},
      {"accented letter outside it", "Ol" + accentedOutsideGsm, SmsAlphabet::Ucs2, 3, 3, 1, {4}},
      {"161 accented letters", repeated(accentedOutsideGsm, 161), SmsAlphabet::Ucs2, 161, 21, 3, {140, 140, 42}},
      {"one outside character makes all UCS-2",
       repeated(a, 100) + accentedOutsideGsm,
       SmsAlphabet::Ucs2,
       101,
       31,
       2,
       {70, 32}},
      {"emoji takes two units", "hi" + emoji, SmsAlphabet::Ucs2, 4, 4, 1, {6}},
      {"161 emoji", repeated(emoji, 161), SmsAlphabet::Ucs2, 322, 42, 5, {140, 140, 140, 140, 84}},
      {"emoji never split", repeated(a, 69) + emoji, SmsAlphabet::Ucs2, 71, 2, 2, {69, 4}},
      {"Cyrillic with an emoji at the boundary",
       repeated(cyrillic, 69) + emoji + repeated(cyrillic, 6),
       SmsAlphabet::Ucs2,
       77,
       8,
       2,
       {138, 16}},
      // Bytes that are not well-formed UTF-8 are one replacement character each.
      {"overlong slash", "a\xC0\xAF", SmsAlphabet::Ucs2, 3, 3, 1, {3}},
      {"surrogate", "\xED\xA0\x80", SmsAlphabet::Ucs2, 3, 3, 1, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SmsCount count = countSms(c.text);
    EXPECT_EQ(count.rule.alphabet, c.alphabet);
    EXPECT_EQ(count.totalUnits, c.total);
    EXPECT_EQ(count.currentSmsUnits, c.current);
    EXPECT_EQ(count.countSms, c.count);
    const std::vector<std::string> parts = splitSms(c.text);
    std::vector<std::size_t> sizes;
    std::string joined;
    for (const std::string& part : parts) {
      sizes.push_back(part.size());
      joined += part;
    }
    EXPECT_EQ(sizes, c.partCharacters);
    std::string expectedJoined = c.text;
    // The cut turns CR LF into a lone LF, so the CR leaves the expected text too. Only the first
    // pair is handled, which is enough while no case has more. Other bytes must come back
    // unchanged, ill-formed ones included.
    if (const auto crlf = expectedJoined.find("\r\n"); crlf != std::string::npos) expectedJoined.erase(crlf, 1);
    EXPECT_EQ(joined, expectedJoined);
  }
}

}  // namespace
}  // namespace tolvane::messaging
