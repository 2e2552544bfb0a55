#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "messaging/bulk_send.h"
#include "messaging/network_options.h"

namespace tolvane::messaging {

struct SmtpAccount {
  std::string host;
  int port = 25;
  std::string userName;  // empty: no login
  std::string password;
  std::string senderName;
  std::string senderAddress;
  // STARTTLS required, certificate verified; the session never goes on in the
  // clear once this is asked for.
  bool useTls = false;
};

struct EmailContent {
  std::string subject;
  std::string body;
  std::string attachmentPath;  // empty, or a file attached when it exists at send time
  // One email to every address as blind copies, instead of one per address.
  bool oneToAll = true;
};

// Sends the email of job `jobIndex` in one SMTP session: to the address entry
// `addressEntries[jobIndex]`, or, in one-to-all mode (job 0), to every entry
// as blind copies. Accepted only when the server took the message. Never
// throws for a failure of the send itself.
JobResult sendEmail(const SmtpAccount& account, const EmailContent& content,
                    const std::vector<std::string>& addressEntries, std::size_t jobIndex,
                    const NetworkOptions& options);

}  // namespace tolvane::messaging
