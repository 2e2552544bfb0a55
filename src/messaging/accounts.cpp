/*
 * Builds the accounts for sending from the settings and works out the price of a bulk SMS.
 */
#include "messaging/accounts.h"

namespace tolvane::messaging {

SmtpAccount smtpAccountFrom(const Settings& settings) {
  SmtpAccount account;
  account.host = settings.smtpHost;
  account.port = settings.smtpPort;
  // Without authentication the login fields keep their defaults, even when the settings still hold
  // a login.
  if (settings.useAuthentication) {
    account.userName = settings.smtpUserName;
    account.password = settings.smtpPassword;
  }
  account.security = settings.smtpSecurity;
  account.senderName = settings.senderName;
  account.senderAddress = settings.senderEmail;
  return account;
}

SmsAccount smsAccountFrom(const Settings& settings) {
  return SmsAccount{settings.smsProvider, settings.smsUserName, std::string(settings.smsPassword),
                    settings.smsSenderTelephone};
}

// 2 parts to 3 numbers at 0.05 make 6 messages and a cost of 0.30.
SmsBill smsBill(double costPerSms, std::size_t parts, std::size_t numbers) {
  const std::size_t messages = parts * numbers;
  return {messages, costPerSms * static_cast<double>(messages)};
}

}  // namespace tolvane::messaging
