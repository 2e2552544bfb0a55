#pragma once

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

}  // namespace tolvane::messaging
