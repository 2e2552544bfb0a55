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
// As above. Once `stop` is set no job begins (it counts as aborted); a
// request in flight is cut when the options' stop grace has passed without
// the provider's answer, and the job then counts as unanswered.
JobResult sendSms(const SmsAccount& account, const std::string& number, const std::vector<std::string>& parts,
                  const NetworkOptions& options, const std::atomic<bool>& stop);

}  // namespace tolvane::messaging
