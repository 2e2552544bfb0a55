#pragma once

#include <cstddef>

#include "messaging/sms_text.h"
#include "messaging/smtp_sender.h"
#include "settings/settings_store.h"

namespace tolvane::messaging {

// The SMTP account a send uses, from the settings: the login only when
// authentication is on, over the connection security chosen (a login over
// none is refused when the send starts).
SmtpAccount smtpAccountFrom(const Settings& settings);

// The SMS provider account a send uses, from the settings.
SmsAccount smsAccountFrom(const Settings& settings);

// What a bulk SMS costs: every part to every number, at `costPerSms`.
struct SmsBill {
  std::size_t messages = 0;
  double cost = 0;
};
SmsBill smsBill(double costPerSms, std::size_t parts, std::size_t numbers);

}  // namespace tolvane::messaging
