#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/bulk_send.h"
#include "messaging/network_options.h"
#include "settings/settings_store.h"

namespace tolvane::messaging {

struct SmtpAccount {
  std::string host;
  int port = 25;
  std::string userName;  // empty: no login
  std::string password;
  std::string senderName;
  std::string senderAddress;
  // STARTTLS required, or TLS from the first byte; the certificate is
  // verified and the session never goes on in the clear once either is asked
  // for. A login is refused over None.
  SmtpSecurity security = SmtpSecurity::None;
};

struct EmailContent {
  std::string subject;
  std::string body;
  std::string attachmentPath;  // empty, or a file attached when it exists at send time
  // One email to every address as blind copies, instead of one per address.
  bool oneToAll = true;
};

// Why `account` may not be used as it stands (a login over an unencrypted
// connection), or nothing when it may.
std::optional<std::string> accountSecurityProblem(const SmtpAccount& account);

// Why the file at `path` cannot be attached (gone, not a regular file, not
// readable), or nothing when it can.
std::optional<std::string> attachmentProblem(const std::string& path);

// Sends the email of job `jobIndex` in one SMTP session: to the address entry
// `addressEntries[jobIndex]`, or, in one-to-all mode (job 0), to every entry
// as blind copies. Accepted only when the server took the message. Never
// throws for a failure of the send itself.
JobResult sendEmail(const SmtpAccount& account, const EmailContent& content,
                    const std::vector<std::string>& addressEntries, std::size_t jobIndex,
                    const NetworkOptions& options);

// A worker's SMTP connection, kept open (TLS and login done once) from one
// job to the next and opened again after a failure. Closed with QUIT when
// this object ends.
class SmtpConnection {
public:
  SmtpConnection();
  ~SmtpConnection();
  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

private:
  friend JobResult sendEmail(const SmtpAccount&, const EmailContent&, const std::vector<std::string>&, std::size_t,
                             const NetworkOptions&, SmtpConnection&, const std::atomic<bool>&);
  struct Handle;
  std::unique_ptr<Handle> m_handle;
};

// As above over `connection`. Once `stop` is set no message begins (the job
// counts as aborted); one in flight is cut when the options' stop grace has
// passed without the server's answer, and then counts as aborted when the
// message was not begun, else as unanswered (it may have arrived).
JobResult sendEmail(const SmtpAccount& account, const EmailContent& content,
                    const std::vector<std::string>& addressEntries, std::size_t jobIndex, const NetworkOptions& options,
                    SmtpConnection& connection, const std::atomic<bool>& stop);

}  // namespace tolvane::messaging
