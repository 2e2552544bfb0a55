#include "messaging/smtp_sender.h"

#include <idn2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "common/curl_handles.h"
#include "common/text.h"
#include "common/text_join.h"
#include "messaging/mail_text.h"

namespace tolvane::messaging {
namespace {

struct Failure {
  std::string reason;
};

// Recipients of one job, checked, or why the job cannot be sent.
struct Recipients {
  std::vector<std::string> envelope;
  std::vector<std::string> header;   // To; empty for blind copies
  std::vector<std::size_t> entryOf;  // one email to all: the entry each envelope address comes from
};

// `address` with its domain IDNA-encoded (as an SMTP path and a header
// carry it), or why the domain cannot be.
std::optional<Failure> withAsciiDomain(std::string& address) {
  const auto at = address.rfind('@');
  const std::string domain = address.substr(at + 1);
  if (std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::nullopt;
  }
  char* ascii = nullptr;
  const int code = idn2_to_ascii_8z(domain.c_str(), &ascii, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  if (code != IDN2_OK) {
    return Failure{
        joinText("the domain of \"", printable(address), "\" cannot be written in ASCII (", idn2_strerror(code), ")")};
  }
  address.replace(at + 1, std::string::npos, ascii);
  idn2_free(ascii);
  return std::nullopt;
}

std::optional<Failure> collectAddresses(std::string_view entry, std::vector<std::string>& into) {
  const std::vector<std::string> addresses = splitAddressList(entry);
  if (addresses.empty()) return Failure{joinText("no address in \"", printable(entry), "\"")};
  for (auto address : addresses) {
    if (!isPlausibleAddress(address)) return Failure{joinText("\"", printable(address), "\" is not an email address")};
    if (auto failure = withAsciiDomain(address)) return failure;
    into.push_back(std::move(address));
  }
  return std::nullopt;
}

std::optional<Failure> collectRecipients(const EmailContent& content, const std::vector<std::string>& entries,
                                         std::size_t jobIndex, Recipients& recipients) {
  if (content.oneToAll) {
    if (entries.empty()) return Failure{"no recipient"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (auto failure = collectAddresses(entries[i], recipients.envelope)) return failure;
      recipients.entryOf.resize(recipients.envelope.size(), i);
    }
    return std::nullopt;
  }
  if (jobIndex >= entries.size()) return Failure{"no address for this job"};
  auto failure = collectAddresses(entries[jobIndex], recipients.envelope);
  recipients.header = recipients.envelope;
  return failure;
}

bool isPlausibleHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '_';
  });
}

std::optional<Failure> checkAccount(const SmtpAccount& account, std::string& senderAddress) {
  if (auto problem = accountSecurityProblem(account)) return Failure{*problem};
  if (!isPlausibleHost(account.host))
    return Failure{joinText("\"", printable(account.host), "\" is not a server name")};
  if (account.port < 1 || account.port > 65535)
    return Failure{"port " + std::to_string(account.port) + " is out of range"};
  if (holdsLineBreakOrNul(account.senderName)) return Failure{"the sender name holds a line break or NUL"};
  senderAddress = std::string(trim(account.senderAddress, " \t"));
  if (!isPlausibleAddress(senderAddress)) {
    return Failure{joinText("sender \"", printable(account.senderAddress), "\" is not an email address")};
  }
  return withAsciiDomain(senderAddress);
}

// The attachment as it stands now; a chosen file that is gone or unreadable
// fails the job, so no email ever goes without it.
std::optional<Failure> readAttachment(const std::string& path, std::optional<MailAttachment>& attachment) {
  if (path.empty()) return std::nullopt;
  if (auto problem = attachmentProblem(path)) return Failure{*problem};
  const std::filesystem::path file(path);
  std::ifstream in(file, std::ios::binary);
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.is_open() || (!in && !in.eof())) {
    return Failure{joinText("cannot read the attachment ", printable(file.filename().string()))};
  }
  attachment =
      MailAttachment{file.filename().string(), contentTypeForFile(file.filename().string()), std::move(content)};
  return std::nullopt;
}

// What the session saw, for the reason of a failure: the server's last
// refusal (or, without one, its last reply; the goodbye of QUIT says nothing)
// and whether a login was begun.
struct SessionTrace {
  std::string lastReply;
  std::string lastRefusal;
  bool authSent = false;
  // Whether the session greeted the server with EHLO, and whether the
  // server's answer listed SMTPUTF8.
  bool ehloSent = false;
  bool smtpUtf8Offered = false;
  // Whether the message was begun (DATA sent): from there on the server may
  // take it whatever happens to the session.
  bool dataSent = false;
  // The recipient whose RCPT awaits its answer, and those refused.
  std::string pendingRecipient;
  std::vector<std::pair<std::string, std::string>> refusedRecipients;
};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "250-SMTPUTF8" or "250 SMTPUTF8", in any letter case.
bool listsSmtpUtf8(std::string_view line) {
  if (line.size() < 12 || !startsWith(line, "250") || (line[3] != '-' && line[3] != ' ')) return false;
  std::string_view keyword = line.substr(4);
  while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
  constexpr std::string_view kKeyword = "SMTPUTF8";
  if (keyword.size() != kKeyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    const char c = keyword[i] >= 'a' && keyword[i] <= 'z' ? static_cast<char>(keyword[i] - 'a' + 'A') : keyword[i];
    if (c != kKeyword[i]) return false;
  }
  return true;
}

// An address whose local part is not plain ASCII travels only with SMTPUTF8;
// a domain that is not is sent IDNA-encoded and needs nothing.
bool needsSmtpUtf8(std::string_view address) {
  const std::string_view local = address.substr(0, address.rfind('@'));
  return std::any_of(local.begin(), local.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A known debt: to be split with its own tests; new code stays under the threshold.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
int traceSession(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto& trace = *static_cast<SessionTrace*>(user);
  std::string_view text(data, size);
  if (type == CURLINFO_HEADER_IN) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (!text.empty() && (text[0] == '4' || text[0] == '5')) trace.lastRefusal.assign(text);
    if (!text.empty() && text.substr(0, 3) != "221") trace.lastReply.assign(text);
    if (listsSmtpUtf8(text)) trace.smtpUtf8Offered = true;
    if (!trace.pendingRecipient.empty() && !text.empty()) {
      if (text[0] == '4' || text[0] == '5') trace.refusedRecipients.emplace_back(trace.pendingRecipient, text);
      trace.pendingRecipient.clear();
    }
  } else if (type == CURLINFO_HEADER_OUT && startsWith(text, "RCPT TO:<")) {
    const std::string_view rest = text.substr(9);
    trace.pendingRecipient.assign(rest.substr(0, rest.find('>')));
  } else if (type == CURLINFO_HEADER_OUT && startsWith(text, "AUTH ")) {
    trace.authSent = true;
  } else if (type == CURLINFO_HEADER_OUT && startsWith(text, "DATA")) {
    trace.dataSent = true;
  } else if (type == CURLINFO_HEADER_OUT && startsWith(text, "EHLO ")) {
    trace.ehloSent = true;
    trace.smtpUtf8Offered = false;
  }
  return 0;
}

struct Upload {
  std::string_view rest;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
  auto& upload = *static_cast<Upload*>(user);
  const size_t n = std::min(size * count, upload.rest.size());
  std::copy_n(upload.rest.data(), n, buffer);
  upload.rest.remove_prefix(n);
  return n;
}

size_t discardReply(char*, size_t size, size_t count, void*) { return size * count; }

long wholeSecondsAtLeastOne(std::chrono::milliseconds duration) {
  return std::max<long>(1, static_cast<long>((duration.count() + 999) / 1000));
}

struct Session {
  CURLcode code = CURLE_OK;
  std::string error;
  SessionTrace trace;
};

int checkStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<StopWatch*>(user)->expired() ? 1 : 0;
}

// One transfer on `handle`: the message to `envelope`, or, with an empty
// envelope, only a NOOP, which opens the connection (TLS and login included)
// and learns what the server offers.
Session runSession(CURL* handle, const SmtpAccount& account, bool login, const std::string& senderAddress,
                   const std::vector<std::string>& envelope, const std::string& message, const NetworkOptions& options,
                   StopWatch& stop, bool othersDespiteRefusals) {
  Session session;
  // Options back to their defaults; the open connection stays in the handle.
  curl_easy_reset(handle);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const bool ipv6 = account.host.find(':') != std::string::npos;
  const std::string url = std::string(account.security == SmtpSecurity::Tls ? "smtps://" : "smtp://") +
                          (ipv6 ? "[" + account.host + "]" : account.host) + ":" + std::to_string(account.port);

  CurlStringList rcpt;
  for (const auto& address : envelope) rcpt.append("<" + address + ">");
  Upload upload{message};

  // A server that stalls in the middle of a reply, or while taking the
  // message, is caught by the stall rule rather than by the reply time-out.
  TransferRules rules;
  rules.protocols = "smtp,smtps";
  rules.caFile = options.caFile;
  rules.connectTimeout = options.connectTimeout;
  rules.stallTimeout = std::chrono::seconds(wholeSecondsAtLeastOne(options.idleTimeout));
  applyTransferRules(handle, rules, errorBuffer);
  setCurlOption(handle, CURLOPT_URL, url.c_str(), "URL");
  setCurlOption(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, wholeSecondsAtLeastOne(options.idleTimeout),
                "SERVER_RESPONSE_TIMEOUT");
  // Called at least once a second, also while the server is silent: a stop
  // request cuts the transfer there once its grace has passed.
  setCurlOption(handle, CURLOPT_NOPROGRESS, 0L, "NOPROGRESS");
  setCurlOption(handle, CURLOPT_XFERINFOFUNCTION, checkStop, "XFERINFOFUNCTION");
  setCurlOption(handle, CURLOPT_XFERINFODATA, &stop, "XFERINFODATA");
  if (account.security != SmtpSecurity::None) {
    setCurlOption(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL), "USE_SSL");
  }
  if (login) {
    setCurlOption(handle, CURLOPT_USERNAME, account.userName.c_str(), "USERNAME");
    setCurlOption(handle, CURLOPT_PASSWORD, account.password.c_str(), "PASSWORD");
    setCurlOption(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN", "LOGIN_OPTIONS");
  }
  if (envelope.empty()) {
    setCurlOption(handle, CURLOPT_CUSTOMREQUEST, "NOOP", "CUSTOMREQUEST");
    setCurlOption(handle, CURLOPT_WRITEFUNCTION, discardReply, "WRITEFUNCTION");
  } else {
    setCurlOption(handle, CURLOPT_MAIL_FROM, ("<" + senderAddress + ">").c_str(), "MAIL_FROM");
    setCurlOption(handle, CURLOPT_MAIL_RCPT, rcpt.get(), "MAIL_RCPT");
    // One email to all goes to every recipient the server accepts.
    if (othersDespiteRefusals) setCurlOption(handle, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L, "MAIL_RCPT_ALLLOWFAILS");
    setCurlOption(handle, CURLOPT_UPLOAD, 1L, "UPLOAD");
    setCurlOption(handle, CURLOPT_READFUNCTION, readUpload, "READFUNCTION");
    setCurlOption(handle, CURLOPT_READDATA, &upload, "READDATA");
  }
  setCurlOption(handle, CURLOPT_DEBUGFUNCTION, traceSession, "DEBUGFUNCTION");
  setCurlOption(handle, CURLOPT_DEBUGDATA, &session.trace, "DEBUGDATA");
  setCurlOption(handle, CURLOPT_VERBOSE, 1L, "VERBOSE");

  session.code = curl_easy_perform(handle);
  session.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(session.code);
  // The handle keeps no pointer into this frame once the transfer is over.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_DEBUGDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
  return session;
}

bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// `text` with every whole occurrence of `word` (not inside a longer word)
// replaced by asterisks.
std::string hideWholeWord(std::string text, std::string_view word) {
  if (word.empty()) return text;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const bool whole = (at == 0 || !isWordByte(text[at - 1]) || !isWordByte(word.front())) &&
                       (end == text.size() || !isWordByte(text[end]) || !isWordByte(word.back()));
    if (whole) text.replace(at, word.size(), "***");
  }
  return text;
}

// A server's text as a reason may show it: the password and its Base64
// hidden wherever they stand, the login name and its Base64 where they stand
// as words of their own (a short name would otherwise eat into other words).
std::string hideLogin(const std::string& text, const SmtpAccount& account) {
  const std::string password64 = encodeBase64(account.password);
  std::string hidden = hideSecrets(text, {account.password, password64});
  hidden = hideWholeWord(std::move(hidden), account.userName);
  return printable(hideWholeWord(std::move(hidden), encodeBase64(account.userName)));
}

std::string reasonOf(const Session& session, const SmtpAccount& account) {
  std::string reason = session.error;
  const std::string& reply = session.trace.lastRefusal.empty() ? session.trace.lastReply : session.trace.lastRefusal;
  if (!reply.empty() && reason.find(reply) == std::string::npos) reason += " (server: " + reply + ")";
  return hideLogin(reason, account);
}

// How far a failed session reaches: what would fail the same way for every
// job stops the send, a refusal of the server's own choosing fails this job,
// and what may pass on its own is tried again.
FailureScope scopeOf(const Session& session) {
  switch (session.code) {
    case CURLE_ABORTED_BY_CALLBACK:
      return FailureScope::Aborted;
    case CURLE_LOGIN_DENIED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return FailureScope::WholeSend;
    default:
      break;
  }
  const std::string& refusal = session.trace.lastRefusal;
  if (!refusal.empty()) return refusal[0] == '4' ? FailureScope::Temporary : FailureScope::ThisJob;
  switch (session.code) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return FailureScope::Temporary;
    default:
      return FailureScope::ThisJob;
  }
}

// What to change when the connection security does not fit the server (a
// handshake where a greeting was expected, or the reverse; a greeting that
// never comes; a server that wants a login or TLS the settings do not give),
// or nothing when the failure says nothing of the kind. Such a failure
// repeats for every job, so it stops the send.
std::optional<std::string> securityMismatch(const Session& session, const SmtpAccount& account) {
  const std::string port = std::to_string(account.port);
  const bool greeted = !session.trace.lastReply.empty() || !session.trace.lastRefusal.empty();
  if (!greeted && session.code == CURLE_OPERATION_TIMEDOUT && account.security != SmtpSecurity::Tls) {
    if (account.port == 465) {
      return "The server on port 465 expects SSL/TLS: choose SSL/TLS as the connection security.";
    }
    return "The server on port " + port +
           " sent no greeting: if it expects SSL/TLS from the first byte, choose SSL/TLS as the connection "
           "security; else check the server name and port.";
  }
  if (account.security == SmtpSecurity::Tls && !greeted &&
      (session.code == CURLE_SSL_CONNECT_ERROR || session.code == CURLE_RECV_ERROR) &&
      session.error.find("wrong version number") != std::string::npos) {
    return "The server on port " + port +
           " does not speak SSL/TLS from the first byte: choose STARTTLS as the connection security.";
  }
  const std::string& refusal = session.trace.lastRefusal;
  if (startsWith(refusal, "530")) {
    if (refusal.find("STARTTLS") != std::string::npos || refusal.find("starttls") != std::string::npos) {
      return "The server on port " + port + " asks for TLS first: choose STARTTLS as the connection security.";
    }
    if (account.userName.empty()) {
      return "The server on port " + port +
             " asks for a login: turn the login on, with STARTTLS or SSL/TLS as the connection security.";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> accountSecurityProblem(const SmtpAccount& account) {
  if (account.security != SmtpSecurity::None || account.userName.empty()) return std::nullopt;
  return "The login would travel unencrypted: choose STARTTLS or SSL/TLS as the connection security, or turn the "
         "login off";
}

std::optional<std::string> attachmentProblem(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string name = printable(file.filename().string());
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (!std::filesystem::exists(status)) return joinText("the attachment ", name, " no longer exists");
  if (!std::filesystem::is_regular_file(status)) return joinText("the attachment ", name, " is not a regular file");
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return joinText("the attachment ", name, " cannot be read");
  return std::nullopt;
}

struct SmtpConnection::Handle {
  CurlEasy easy;
  // Whether the server of the open connection offers SMTPUTF8; unknown until
  // a session on it has greeted the server.
  std::optional<bool> smtpUtf8Offered;
};

SmtpConnection::SmtpConnection() = default;
SmtpConnection::~SmtpConnection() = default;

JobResult sendEmail(const SmtpAccount& account, const EmailContent& content,
                    const std::vector<std::string>& addressEntries, std::size_t jobIndex,
                    const NetworkOptions& options) {
  SmtpConnection connection;
  const std::atomic<bool> neverStop{false};
  return sendEmail(account, content, addressEntries, jobIndex, options, connection, neverStop);
}

// A known debt: to be split with its own tests; new code stays under the threshold.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
JobResult sendEmail(const SmtpAccount& account, const EmailContent& content,
                    const std::vector<std::string>& addressEntries, std::size_t jobIndex, const NetworkOptions& options,
                    SmtpConnection& connection, const std::atomic<bool>& stopFlag) {
  StopWatch stop(stopFlag, options.stopGrace);
  // No message begins after a stop request.
  if (stop.requested()) return {false, "aborted", FailureScope::Aborted};
  std::string senderAddress;
  if (auto failure = checkAccount(account, senderAddress)) return {false, failure->reason, FailureScope::WholeSend};
  if (holdsLineBreakOrNul(content.subject)) {
    return {false, "the subject holds a line break or NUL", FailureScope::WholeSend};
  }
  Recipients recipients;
  if (auto failure = collectRecipients(content, addressEntries, jobIndex, recipients)) return {false, failure->reason};

  MailMessage message;
  message.senderName = account.senderName;
  message.senderAddress = senderAddress;
  message.subject = content.subject;
  message.body = withCrLfLineEnds(content.body);
  message.to = recipients.header;
  if (auto failure = readAttachment(content.attachmentPath, message.attachment)) return {false, failure->reason};
  message.date = formatMailDate(std::chrono::system_clock::now());
  message.messageId = makeMessageId(senderAddress);
  message.boundary = makeBoundary();
  const std::string bytes = buildMessage(message);

  try {
    if (!connection.m_handle || !options.reuseConnections) {
      connection.m_handle =
          std::make_unique<SmtpConnection::Handle>(SmtpConnection::Handle{makeCurlEasy(), std::nullopt});
    }
    SmtpConnection::Handle& open = *connection.m_handle;
    CURL* handle = open.easy.get();
    bool login = !account.userName.empty();
    const auto transfer = [&](const std::vector<std::string>& envelope) {
      Session session =
          runSession(handle, account, login, senderAddress, envelope, bytes, options, stop, content.oneToAll);
      // libcurl refuses to go on when the server lists AUTH without LOGIN;
      // nothing has been sent then, so the job goes on without a login, as
      // it does with a server that lists no AUTH at all.
      if (login && session.code == CURLE_LOGIN_DENIED && !session.trace.authSent) {
        login = false;
        session = runSession(handle, account, false, senderAddress, envelope, bytes, options, stop, content.oneToAll);
      }
      if (session.trace.ehloSent) open.smtpUtf8Offered = session.trace.smtpUtf8Offered;
      return session;
    };
    // An address that needs SMTPUTF8 goes only to a server that offers it,
    // asked before the message is begun; else the job fails and nothing of
    // it is sent.
    std::vector<std::string> needingUtf8;
    if (needsSmtpUtf8(senderAddress)) needingUtf8.push_back(senderAddress);
    for (const auto& address : recipients.envelope) {
      if (needsSmtpUtf8(address)) needingUtf8.push_back(address);
    }
    Session session;
    if (!needingUtf8.empty() && !open.smtpUtf8Offered) session = transfer({});
    if (session.code == CURLE_OK && !needingUtf8.empty() && !open.smtpUtf8Offered.value_or(false)) {
      const bool sender = needingUtf8.front() == senderAddress && needsSmtpUtf8(senderAddress);
      std::string reason =
          joinText("the server does not offer SMTPUTF8, which the address ", printable(needingUtf8.front()), " needs");
      return {false, std::move(reason), sender ? FailureScope::WholeSend : FailureScope::ThisJob};
    }
    if (session.code == CURLE_OK) session = transfer(recipients.envelope);
    // Each refused recipient of one email to all, named with the server's reason.
    std::vector<RefusedRecipient> refused;
    for (const auto& [address, reply] : session.trace.refusedRecipients) {
      const auto at = std::find(recipients.envelope.begin(), recipients.envelope.end(), address);
      if (!content.oneToAll || at == recipients.envelope.end()) continue;
      const auto index = static_cast<std::size_t>(at - recipients.envelope.begin());
      refused.push_back({recipients.entryOf[index],
                         printable(address) + ": refused by the server (" + hideLogin(reply, account) + ")"});
    }
    if (session.code == CURLE_OK) return {true, {}, FailureScope::ThisJob, std::move(refused)};
    if (!refused.empty() && refused.size() == recipients.envelope.size()) {
      return {false, "the server refused every recipient", FailureScope::ThisJob, std::move(refused)};
    }
    // The next job starts on a fresh connection.
    connection.m_handle.reset();
    if (auto mismatch = securityMismatch(session, account)) {
      return {false, *mismatch + " (" + reasonOf(session, account) + ")", FailureScope::WholeSend};
    }
    const FailureScope scope = scopeOf(session);
    if (scope == FailureScope::Aborted && session.trace.dataSent) {
      return {false, "the send was stopped before the server answered", FailureScope::Unanswered};
    }
    if (scope == FailureScope::Aborted) return {false, "aborted", scope};
    return {false, reasonOf(session, account), scope};
  } catch (const std::exception& error) {
    connection.m_handle.reset();
    return {false, error.what()};
  }
}

}  // namespace tolvane::messaging
