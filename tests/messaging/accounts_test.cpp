/*
 * Checks how the program's settings become the accounts used for sending, and what a bulk SMS will
 * cost. Each test fills a Settings object or a table of numbers, calls one function and compares
 * the result; nothing is sent and no state is shared between tests.
 */
#include "messaging/accounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::messaging {
namespace {

// The login goes with the account only when authentication is on, over the
// connection security chosen; a login over none is refused before a send.
TEST(MessagingAccountsTest, TheLoginGoesOnlyWithAuthenticationAndNeverOverAnUnencryptedConnection) {
  Settings settings;
  settings.smtpHost = "mail.example.org";
  settings.smtpPort = 587;
  settings.smtpUserName = "ann";
  settings.smtpPassword = "secret";
  settings.senderName = "Ann";
  settings.senderEmail = "ann@example.org";
  // All six combinations are tried. Only authentication with no connection security is a problem,
  // and even then the account is filled in full: the refusal is reported beside it and the login
  // is not dropped.
  for (const SmtpSecurity security : {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls})
    for (const bool authentication : {false, true}) {
      SCOPED_TRACE(smtpSecurityName(security) + (authentication ? " with authentication" : " without"));
      settings.useAuthentication = authentication;
      settings.smtpSecurity = security;
      const SmtpAccount account = smtpAccountFrom(settings);
      const auto problem = accountSecurityProblem(account);
      EXPECT_EQ(problem.has_value(), authentication && security == SmtpSecurity::None);
      if (problem) {
        EXPECT_NE(problem->find("unencrypted"), std::string::npos) << *problem;
      }
      EXPECT_EQ(account.host, "mail.example.org");
      EXPECT_EQ(account.port, 587);
      EXPECT_EQ(account.userName, authentication ? "ann" : "");
      EXPECT_EQ(account.password, authentication ? "secret" : "");
      EXPECT_EQ(account.security, security);
      EXPECT_EQ(account.senderName, "Ann");
      EXPECT_EQ(account.senderAddress, "ann@example.org");
    }
}

TEST(MessagingAccountsTest, TheSmsAccountIsTheProvidersAndTheSendersNumber) {
  Settings settings;
  settings.smsProvider = "sms-provider.example.net";
  settings.smsUserName = "the account of bo at the provider";
  settings.smsPassword = "a password of some length";
  settings.smsSenderTelephone = "+47 90 12 34 56 78";
  const SmsAccount account = smsAccountFrom(settings);
  // Every expected value comes from a different setting with its own text, so two fields swapped
  // by mistake would show.
  EXPECT_EQ(account.provider, settings.smsProvider);
  EXPECT_EQ(account.userName, settings.smsUserName);
  EXPECT_EQ(account.password, settings.smsPassword);
  EXPECT_EQ(account.sender, settings.smsSenderTelephone);
}

TEST(MessagingSmsBill, EveryPartToEveryNumberAtTheCostPerSms) {
  struct Case {
    double costPerSms;
    std::size_t parts, numbers;
    std::size_t messages;
    double cost;
  };
  // Messages are parts times numbers: 2 parts to 2 numbers are 4 messages, at 0.056 each 0.224. No
  // parts or no numbers cost nothing, and at a price of 0 the 14 messages are still counted.
  const std::vector<Case> cases = {
      {0.056, 1, 3, 3, 0.168}, {0.056, 2, 2, 4, 0.224}, {0.056, 0, 5, 0, 0},
      {0.056, 3, 0, 0, 0},     {0, 2, 7, 14, 0},        {1, 4, 250, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.parts) + " parts to " + std::to_string(c.numbers));
    const SmsBill bill = smsBill(c.costPerSms, c.parts, c.numbers);
    EXPECT_EQ(bill.messages, c.messages);
    // Compared with a tolerance of a few units in the last place, because 0.056 has no exact
    // binary form.
    EXPECT_DOUBLE_EQ(bill.cost, c.cost);
  }
}

}  // namespace
}  // namespace tolvane::messaging
