#include "messaging/sms_text.h"

#include <gtest/gtest.h>

namespace tolvane::messaging {
namespace {

TEST(MessagingPercentEncoding, EveryByteButUnreservedOnesIsEscaped) {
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
  const SmsAccount account{"provider.example", "user name", "p&ss=", "+100"};
  EXPECT_EQ(smsRequestAddress(account, "+200", "Hi there"),
            "https://www.provider.example/myaccount/sendsms.php?username=user%20name&password=p%26ss%3D"
            "&from=%2B100&to=%2B200&text=Hi%20there");
}

TEST(MessagingVerdict, ReadsLikeASettingsBoolean) {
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

}  // namespace
}  // namespace tolvane::messaging
