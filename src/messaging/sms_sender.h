#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "messaging/bulk_send.h"
#include "messaging/network_options.h"
#include "messaging/sms_text.h"

namespace tolvane::messaging {

// Sends every part, in order, to `number`, one HTTPS GET each over one
// client; the first part not accepted ends the job. Accepted only when every
// part was. Never throws for a failure of the send itself.
JobResult sendSms(const SmsAccount& account, const std::string& number, const std::vector<std::string>& parts,
                  const NetworkOptions& options);
// As above; a request in flight is cut within about a second once `stop` is
// set, and the job then counts as aborted.
JobResult sendSms(const SmsAccount& account, const std::string& number, const std::vector<std::string>& parts,
                  const NetworkOptions& options, const std::atomic<bool>& stop);

}  // namespace tolvane::messaging
