#include "messaging/accounts.h"

namespace tolvane::messaging {

SmtpAccount smtpAccountFrom(const Settings& settings) {
  SmtpAccount account;
  account.host = settings.smtpHost;
  account.port = settings.smtpPort;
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
  return SmsAccount{settings.smsProvider, settings.smsUserName, settings.smsPassword, settings.smsSenderTelephone};
}

}  // namespace tolvane::messaging
