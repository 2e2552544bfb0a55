#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "messaging/message_sends.h"
#include "messaging/smtp_sender.h"
#include "peers.h"
#include "support/temp_dir.h"

namespace tolvane::messaging {
namespace {

using namespace std::chrono_literals;
using test::makeTestCertificate;
using test::PythonPeer;
using test::SendRecord;
using test::SerialUi;
using test::TempFolder;
using test::TestCertificate;

// One email as the server logged it. The envelope (mailFrom, recipients) is kept apart from data,
// the raw message with its headers, because several tests check that the two differ.
struct Received {
  std::string mailFrom;
  std::vector<std::string> recipients;
  std::string data;
  bool tls = false;
  bool authenticated = false;
  bool smtpUtf8 = false;  // MAIL FROM declared SMTPUTF8
  // As a standard mail reader decodes them.
  std::string subject;
  std::string fromName;
  std::string text;
  std::string textBytes;  // the text part exactly as decoded
  double arrival = 0;     // seconds since the epoch, by the peer's clock
};

// What one server saw, in the order of its log. authMechanisms has one entry for each login
// attempt, refused ones included, so its size tells how often a login was tried.
struct Events {
  std::vector<Received> messages;
  std::vector<std::string> authMechanisms;
  int connections = 0;
};

// Keeps the CR LF that ends the last header, so that a search for "\r\nName: value\r\n" also finds
// the last one: "A: 1\r\n\r\nbody" gives "A: 1\r\n". The first header has no CR LF before it and
// needs a check of its own. The data must contain the blank line after the headers.
std::string headerBlock(const std::string& data) { return data.substr(0, data.find("\r\n\r\n") + 2); }

// Holds one account, one content and one set of options that start out valid, so a test changes
// only what it is about. googletest builds a new object for each test, which undoes those changes;
// the static members stay for the whole suite.
class MessagingSmtp : public ::testing::Test {
protected:
  // Makes the two certificates once for a suite instead of once for each test. A derived fixture
  // is a suite of its own, so this runs again for MessagingSmtpBulk and needs the folder pointer
  // that TearDownTestSuite has cleared.
  static void SetUpTestSuite() {
    s_folder = new TempFolder;
    s_trusted = makeTestCertificate(s_folder->path(), "trusted");
    s_stranger = makeTestCertificate(s_folder->path(), "stranger");
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  // Gives each server its own log, so a test that starts several reads only the events of the
  // latest. The new server is up before the assignment to m_server destroys the previous one. The
  // port is written into m_account, so a test that replaces the whole account must do so before
  // this call.
  void startServer(std::vector<std::string> arguments) {
    m_out = s_folder->path() / ("events-" + std::to_string(++s_servers) + ".jsonl");
    arguments.insert(arguments.end(), {"--out", m_out.string()});
    m_server = std::make_unique<PythonPeer>("smtp_server.py", arguments, s_folder->path());
    m_account.port = m_server->port();
  }
  // Sets the client up to match the server: STARTTLS as the security and the server's certificate
  // as the one to trust. A test that wants a mismatch changes m_account or m_options after this
  // call, since it would overwrite earlier values.
  void startTlsServer(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--tls", s_trusted.certificate.string(), s_trusted.key.string()});
    startServer(std::move(arguments));
    m_account.security = SmtpSecurity::StartTls;
    m_options.caFile = s_trusted.certificate.string();
  }

  // Reads the whole log afresh on each call, so it shows what the server has written up to now. A
  // record that is neither "auth" nor "connect" is taken as a message, and a field missing from it
  // gives an empty string, zero or false.
  Events events() const {
    Events events;
    for (const auto& line : test::readLines(m_out)) {
      const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      if (record["event"].toString() == "auth") {
        events.authMechanisms.push_back(record["mechanism"].toString().toStdString());
        continue;
      }
      if (record["event"].toString() == "connect") {
        ++events.connections;
        continue;
      }
      Received message;
      message.mailFrom = record["mail_from"].toString().toStdString();
      for (const auto& rcpt : record["rcpt_tos"].toArray()) message.recipients.push_back(rcpt.toString().toStdString());
      // The raw bytes travel as base64 because a JSON string holds Unicode text and could not
      // carry arbitrary bytes unchanged.
      message.data = QByteArray::fromBase64(record["data"].toString().toLatin1()).toStdString();
      message.tls = record["tls"].toBool();
      message.arrival = record["time"].toDouble();
      message.authenticated = record["authenticated"].toBool();
      message.smtpUtf8 = record["smtputf8"].toBool();
      message.subject = record["subject"].toString().toStdString();
      message.fromName = record["from_name"].toString().toStdString();
      message.text = record["text"].toString().toStdString();
      message.textBytes = QByteArray::fromBase64(record["text_bytes"].toString().toLatin1()).toStdString();
      events.messages.push_back(std::move(message));
    }
    return events;
  }

  // Sends one job in the test's own thread, without workers, pace or log, and returns its result
  // directly. job is the index into entries, counted from 0.
  JobResult send(const std::vector<std::string>& entries, std::size_t job = 0) {
    return sendEmail(m_account, m_content, entries, job, m_options);
  }

  static TempFolder* s_folder;
  static TestCertificate s_trusted;
  static TestCertificate s_stranger;
  static int s_servers;

  // The log of the server started last. It stays empty until startServer runs, so events() makes
  // sense only after that.
  std::filesystem::path m_out;
  WorkerCensus m_census;
  std::unique_ptr<PythonPeer> m_server;
  // The port is 0 until startServer sets it. With an empty user name no login is tried, and the ë
  // in the sender name cannot go into a header as plain ASCII.
  SmtpAccount m_account{"127.0.0.1", 0, "", "", "Zoë", "anna@example.org", SmtpSecurity::None};
  // The body is chosen to be hard to carry. A line with a single dot ends the data in SMTP, and a
  // leading dot is doubled on the way, so both lines arrive intact only if the sender escapes
  // them. Åse adds bytes beyond ASCII.
  EmailContent m_content{"Hello", "Dear friend,\r\n.\r\n..starts with dots\r\nÅse\r\n", "", false};
  // Short limits, so that a send that hangs fails its test within seconds.
  NetworkOptions m_options{"", 5000ms, 5000ms, 5000ms};
};

TempFolder* MessagingSmtp::s_folder = nullptr;
TestCertificate MessagingSmtp::s_trusted;
TestCertificate MessagingSmtp::s_stranger;
// Is never set back, so the names of the event files stay distinct over all tests of the process.
int MessagingSmtp::s_servers = 0;

TEST_F(MessagingSmtp, PlainSessionDeliversHeadersAndBodyByteForByte) {
  startServer({});
  const JobResult result = send({"bob@example.org"});
  ASSERT_TRUE(result.accepted) << result.reason;

  const Events got = events();
  ASSERT_EQ(got.messages.size(), 1u);
  const Received& message = got.messages[0];
  EXPECT_EQ(message.mailFrom, "anna@example.org");
  EXPECT_EQ(message.recipients, std::vector<std::string>{"bob@example.org"});
  const std::string headers = headerBlock(message.data);
  // Each expected text begins and ends with CR LF where the whole line is fixed, so it matches
  // complete header lines and not a part of a longer one. Message-ID is open at its end because
  // its value differs from email to email.
  for (const char* expected : {"\r\nFrom: =?UTF-8?B?Wm/Dqw==?= <anna@example.org>\r\n", "\r\nTo: bob@example.org\r\n",
                               "\r\nSubject: =?UTF-8?B?SGVsbG8=?=\r\n", "\r\nX-Mailer: Tolvane Email Agent\r\n",
                               "\r\nMIME-Version: 1.0\r\n", "\r\nContent-Type: text/plain; charset=UTF-8\r\n",
                               "\r\nContent-Transfer-Encoding: quoted-printable\r\n", "\r\nMessage-ID: <"}) {
    EXPECT_NE(headers.find(expected), std::string::npos) << expected << " in\n" << headers;
  }
  // rfind with position 0 can match only at the start, which makes it a prefix test. Date is the
  // first header and so has no CR LF before it to search for.
  EXPECT_EQ(headers.rfind("Date: ", 0), 0u) << headers;
  EXPECT_EQ(message.textBytes, m_content.body);
  EXPECT_EQ(message.subject, "Hello");
  EXPECT_EQ(message.fromName, "Zoë");
  EXPECT_TRUE(got.authMechanisms.empty());
}

TEST_F(MessagingSmtp, EmptySubjectAndNameGiveEmptyEncodedWordsAndLfBecomesCrLf) {
  startServer({});
  m_account.senderName = "";
  m_content.subject = "";
  m_content.body = "one\ntwo";
  ASSERT_TRUE(send({"bob@example.org"}).accepted);
  const std::string data = events().messages.at(0).data;
  EXPECT_NE(data.find("\r\nFrom: =?UTF-8?B?"
                      "?= <anna@example.org>\r\n"),
            std::string::npos)
      << data;
  EXPECT_NE(data.find("\r\nSubject: =?UTF-8?B?"
                      "?=\r\n"),
            std::string::npos)
      << data;
  // The lone LF becomes CR LF, and the last line gets a line end that the body did not have.
  EXPECT_EQ(events().messages.at(0).textBytes, "one\r\ntwo\r\n");
}

TEST_F(MessagingSmtp, OneEmailToAllPutsEveryAddressInTheEnvelopeOnly) {
  startServer({});
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(m_census, record.callbacks(), m_options);
  m_content.oneToAll = true;
  // Two entries hold three addresses, since a semicolon separates addresses within an entry.
  // Everything is one job here, so only one of the eight workers asked for is started.
  EXPECT_EQ(bulk.start(m_account, m_content, {"bob@example.org", "carl@example.org; dora@example.org"}, 8).started, 1);
  ASSERT_TRUE(record.waitUntilEnded());
  EXPECT_EQ(bulk.jobCount(), 1u);

  const Events got = events();
  ASSERT_EQ(got.messages.size(), 1u);
  EXPECT_EQ(got.messages[0].recipients,
            (std::vector<std::string>{"bob@example.org", "carl@example.org", "dora@example.org"}));
  const std::string headers = headerBlock(got.messages[0].data);
  // The recipients must not learn of each other, so the addresses may stand in the envelope but in
  // no header, neither To nor Bcc.
  EXPECT_EQ(headers.find("\r\nTo:"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("bob@"), std::string::npos) << headers;
}

TEST_F(MessagingSmtp, OneEmailPerContactSendsEachJobToItsOwnEntryOnly) {
  startServer({});
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(m_census, record.callbacks(), m_options);
  // The second entry holds two addresses but stays one job: one email that goes to both and names
  // both in its To header.
  const std::vector<std::string> entries = {"bob@example.org", "carl@example.org;dora@example.org", "eve@example.org"};
  EXPECT_EQ(bulk.start(m_account, m_content, entries, 2).started, 2);
  ASSERT_TRUE(record.waitUntilEnded());

  // Two workers finish in no fixed order, so the messages are keyed by their recipients instead of
  // compared in order of arrival.
  std::map<std::string, std::string> toByRecipients;
  for (const auto& message : events().messages) {
    std::string recipients;
    for (const auto& r : message.recipients) recipients += r + " ";
    const std::string headers = headerBlock(message.data);
    // Six is the length of "\r\nTo: ", so the position is that of the first character of the
    // value.
    const auto to = headers.find("\r\nTo: ") + 6;
    toByRecipients[recipients] = headers.substr(to, headers.find("\r\n", to) - to);
  }
  EXPECT_EQ(toByRecipients, (std::map<std::string, std::string>{
                                {"bob@example.org ", "bob@example.org"},
                                {"carl@example.org dora@example.org ", "carl@example.org, dora@example.org"},
                                {"eve@example.org ", "eve@example.org"},
                            }));
  // Progress counts jobs and not addresses: three steps for four recipients.
  EXPECT_EQ(record.progressSteps(), 3);
}

TEST_F(MessagingSmtp, ARefusedRecipientFailsItsJobWithTheServersReply) {
  startServer({"--reject", "nobody@example.org"});
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(m_census, record.callbacks(), m_options);
  // One worker makes the order of the log lines certain, so they can be checked by index below.
  ASSERT_GT(bulk.start(m_account, m_content, {"bob@example.org", "nobody@example.org"}, 1).started, 0);
  ASSERT_TRUE(record.waitUntilEnded());
  const auto lines = record.lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Email Thread Number 1 created.");
  EXPECT_EQ(lines[1], "Email Thread Number 1 , Assigned Email Job Number 1");
  EXPECT_EQ(lines[2], "Email Thread Number 1 , Email Number 1 , Result : true");
  EXPECT_EQ(lines[3], "Email Thread Number 1 , Assigned Email Job Number 2");
  EXPECT_EQ(lines[4], "Email Thread Number 1 , Email Number 2 , Result : false");
  // The address comes first and the server's reply somewhere after it. The wording between them is
  // left open, hence a prefix test here and a search in the next check.
  EXPECT_EQ(lines[5].rfind("Email Thread Number 1 , Reason : nobody@example.org: ", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find("550 5.1.1 unknown recipient"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6],
            "Email Thread Number 1 no ToDo email job was found. (All email jobs are already assigned or done)");
  EXPECT_EQ(lines[7], "Email Thread Number 1 destroyed.");
}

TEST_F(MessagingSmtp, StartTlsWithAuthLogin) {
  startTlsServer({"--auth", "alice", "s3cret"});
  m_account.userName = "alice";
  m_account.password = "s3cret";
  const JobResult result = send({"bob@example.org"});
  ASSERT_TRUE(result.accepted) << result.reason;
  const Events got = events();
  ASSERT_EQ(got.messages.size(), 1u);
  EXPECT_TRUE(got.messages[0].tls);
  EXPECT_TRUE(got.messages[0].authenticated);
  // One entry proves both that LOGIN was the mechanism and that a single attempt was enough.
  EXPECT_EQ(got.authMechanisms, std::vector<std::string>{"LOGIN"});
}

TEST_F(MessagingSmtp, ImplicitTlsWithAuthLogin) {
  startServer({"--implicit-tls", s_trusted.certificate.string(), s_trusted.key.string(), "--auth", "alice", "s3cret"});
  m_account.security = SmtpSecurity::Tls;
  m_account.userName = "alice";
  m_account.password = "s3cret";
  m_options.caFile = s_trusted.certificate.string();
  const JobResult result = send({"bob@example.org"});
  ASSERT_TRUE(result.accepted) << result.reason;
  const Events got = events();
  ASSERT_EQ(got.messages.size(), 1u);
  EXPECT_TRUE(got.messages[0].tls);
  EXPECT_TRUE(got.messages[0].authenticated);
  EXPECT_EQ(got.authMechanisms, std::vector<std::string>{"LOGIN"});

  // A server that is not trusted gets no login and no message, and stops the send.
  startServer(
      {"--implicit-tls", s_stranger.certificate.string(), s_stranger.key.string(), "--auth", "alice", "s3cret"});
  const JobResult untrusted = send({"bob@example.org"});
  EXPECT_FALSE(untrusted.accepted);
  EXPECT_EQ(untrusted.scope, FailureScope::WholeSend);
  EXPECT_TRUE(events().authMechanisms.empty());
  EXPECT_TRUE(events().messages.empty());
}

TEST_F(MessagingSmtp, ALoginIsNeverSentOverAnUnencryptedConnection) {
  startServer({"--auth", "alice", "s3cret"});
  m_account.userName = "alice";
  m_account.password = "s3cret";
  const JobResult result = send({"bob@example.org"});
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.scope, FailureScope::WholeSend);
  EXPECT_NE(result.reason.find("unencrypted"), std::string::npos) << result.reason;
  const Events got = events();
  // No connection at all: the login is refused from the settings alone, before the server is
  // contacted.
  EXPECT_EQ(got.connections, 0);
  EXPECT_TRUE(got.authMechanisms.empty());
}

// A local part beyond ASCII travels only with SMTPUTF8; a domain beyond ASCII
// goes IDNA-encoded and needs nothing.
TEST_F(MessagingSmtp, AddressesBeyondAsciiGoWithSmtpUtf8OnlyWhenTheServerOffersIt) {
  struct Case {
    const char* name;
    bool offered;
    std::string sender;
    std::string recipient;
    bool accepted;
    FailureScope scope;
    std::string envelopeRecipient;  // as the server took it
  };
  // scope is compared only for rows that fail. A recipient that cannot be written fails its own
  // job, while a sender with the same trouble would fail for each recipient and so ends the whole
  // send.
  const std::vector<Case> cases = {
      {"offered", true, "anna@example.org", "jörg@exämple.org", true, FailureScope::ThisJob, "jörg@xn--exmple-cua.org"},
      {"not offered", false, "anna@example.org", "jörg@exämple.org", false, FailureScope::ThisJob, ""},
      {"sender, not offered", false, "änna@example.org", "bob@example.org", false, FailureScope::WholeSend, ""},
      {"sender, offered", true, "änna@example.org", "bob@example.org", true, FailureScope::ThisJob, "bob@example.org"},
      {"domain only, not offered", false, "anna@example.org", "bob@exämple.org", true, FailureScope::ThisJob,
       "bob@xn--exmple-cua.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startServer(c.offered ? std::vector<std::string>{"--smtputf8"} : std::vector<std::string>{});
    m_account.senderAddress = c.sender;
    const JobResult result = send({c.recipient});
    EXPECT_EQ(result.accepted, c.accepted) << result.reason;
    const Events got = events();
    if (!c.accepted) {
      EXPECT_EQ(result.scope, c.scope);
      EXPECT_NE(result.reason.find("SMTPUTF8"), std::string::npos) << result.reason;
      EXPECT_TRUE(got.messages.empty());
      continue;
    }
    ASSERT_EQ(got.messages.size(), 1u);
    EXPECT_EQ(got.messages[0].recipients, std::vector<std::string>{c.envelopeRecipient});
    EXPECT_EQ(got.messages[0].mailFrom, c.sender);
    // The ö occurs only in the local part jörg, so it tells whether the recipient needs SMTPUTF8.
    // In the row "domain only" the ä stands in the domain, which goes out as xn--exmple-cua.org,
    // and the flag must stay off.
    EXPECT_EQ(got.messages[0].smtpUtf8, c.recipient.find("ö") != std::string::npos || c.sender != "anna@example.org");
    // Asked once, on the connection the message then went over.
    EXPECT_EQ(got.connections, 1);
  }
}

TEST_F(MessagingSmtp, ARefusedLoginFailsWithoutShowingTheCredentials) {
  startTlsServer({"--auth", "alice", "s3cret"});
  m_account.userName = "alice";
  m_account.password = "wrong-password";
  const JobResult result = send({"bob@example.org"});
  EXPECT_FALSE(result.accepted);
  EXPECT_NE(result.reason.find("535"), std::string::npos) << result.reason;
  // The reason reaches the log, so it may carry the server's code 535 but none of these strings.
  for (const char* secret : {"wrong-password", "alice", "YWxpY2U=", "d3AsgkjybTPeu2rgdnZ="}) {
    EXPECT_EQ(result.reason.find(secret), std::string::npos) << result.reason;
  }
  EXPECT_TRUE(events().messages.empty());

  // A short login name is hidden where it stands as a word, never inside other words.
  startTlsServer({"--auth", "u", "s3cret", "--reject", "nobody@example.org"});
  m_account.userName = "u";
  m_account.password = "s3cret";
  const JobResult refused = send({"nobody@example.org"});
  EXPECT_FALSE(refused.accepted);
  EXPECT_NE(refused.reason.find("550 5.1.1 unknown recipient"), std::string::npos) << refused.reason;
}

TEST_F(MessagingSmtp, WithoutTheLoginMechanismTheEmailGoesWithoutLogin) {
  // The server offers no login that the sender could use. The credentials are set all the same,
  // and the email must go through without an attempt to log in.
  startTlsServer({"--no-login-mechanism"});
  m_account.userName = "alice";
  m_account.password = "s3cret";
  const JobResult result = send({"bob@example.org"});
  ASSERT_TRUE(result.accepted) << result.reason;
  const Events got = events();
  EXPECT_TRUE(got.authMechanisms.empty());
  EXPECT_EQ(got.messages.size(), 1u);
}

TEST_F(MessagingSmtp, TlsAskedButNotHadFailsBeforeAnyLogin) {
  struct Case {
    const char* name;
    std::vector<std::string> server;
    bool trustServer;
  };
  // The first two servers never get as far as showing a certificate, so trustServer matters only
  // in the third row, where the client trusts a different certificate from the one it is shown.
  const std::vector<Case> cases = {
      {"no STARTTLS offered", {}, true},
      {"STARTTLS refused", {"--refuse-starttls"}, true},
      {"certificate not trusted", {"--tls", s_trusted.certificate.string(), s_trusted.key.string()}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.server;
    arguments.insert(arguments.end(), {"--auth", "alice", "s3cret"});
    // startServer is used instead of startTlsServer because the latter would add a working
    // certificate to each row; security and caFile are therefore set by hand below.
    startServer(arguments);
    m_account.security = SmtpSecurity::StartTls;
    m_account.userName = "alice";
    m_account.password = "s3cret";
    m_options.caFile = (c.trustServer ? s_trusted : s_stranger).certificate.string();
    const JobResult result = send({"bob@example.org"});
    EXPECT_FALSE(result.accepted);
    EXPECT_FALSE(result.reason.empty());
    const Events got = events();
    EXPECT_TRUE(got.authMechanisms.empty());
    EXPECT_TRUE(got.messages.empty());
  }
}

TEST_F(MessagingSmtp, ASilentServerFailsTheJobAfterTheIdleTimeOut) {
  startServer({"--silent"});
  // Only the idle limit is lowered, so that the one second is what ends the wait. The bound of 10
  // s below is wide, to leave room for a slow machine.
  m_options.idleTimeout = 1s;
  const auto began = std::chrono::steady_clock::now();
  const JobResult result = send({"bob@example.org"});
  EXPECT_FALSE(result.accepted);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  EXPECT_NE(result.reason.find("timeout"), std::string::npos) << result.reason;
}

TEST_F(MessagingSmtp, NoServerListeningFailsTheJob) {
  // No server is started, so the port is set by hand to one where nothing is expected to listen.
  // There is no log either, and events() is not called.
  m_account.port = 1;
  const JobResult result = send({"bob@example.org"});
  EXPECT_FALSE(result.accepted);
  EXPECT_FALSE(result.reason.empty());
}

TEST_F(MessagingSmtp, HeaderInjectionNeverReachesTheWire) {
  struct Case {
    const char* name;
    std::string senderName;
    std::string senderAddress;
    std::string subject;
    std::string recipient;
    const char* reasonHolds;
  };
  // The explicit length of 8 keeps the NUL and the text after it in the subject; without it the
  // string would end at "Hi" and be valid. reasonHolds names the field at fault, so a row cannot
  // pass because some other field was refused.
  const std::vector<Case> cases = {
      {"name with CR LF", "Anna\r\nBcc: evil@example.org", "anna@example.org", "Hi", "bob@example.org", "sender name"},
      {"subject with LF", "Anna", "anna@example.org", "Hi\nBcc: evil@example.org", "bob@example.org", "subject"},
      {"subject with NUL", "Anna", "anna@example.org", std::string("Hi\0there", 8), "bob@example.org", "subject"},
      {"recipient with CR LF", "Anna", "anna@example.org", "Hi", "bob@example.org\r\nRCPT TO:<evil@example.org>",
       "not an email address"},
      {"recipient without domain", "Anna", "anna@example.org", "Hi", "bob", "\"bob\" is not an email address"},
      {"sender with LF", "Anna", "anna@example.org\nX: y", "Hi", "bob@example.org", "sender"},
  };
  startServer({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_account.senderName = c.senderName;
    m_account.senderAddress = c.senderAddress;
    m_content.subject = c.subject;
    const JobResult result = send({c.recipient});
    EXPECT_FALSE(result.accepted);
    EXPECT_NE(result.reason.find(c.reasonHolds), std::string::npos) << result.reason;
    // The length of 3 makes the NUL part of the set searched for. A refused value may be quoted in
    // the reason, but without its control characters, or it could break a log line in two.
    EXPECT_EQ(result.reason.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
  }
  EXPECT_TRUE(events().messages.empty());
}

TEST_F(MessagingSmtp, AnAttachmentThatExistsIsSentInBase64) {
  startServer({});
  TempFolder files;
  std::string content;
  // 7 and 256 have no common factor, so the first 256 steps already produce each byte value once,
  // among them NUL, CR and LF. A transfer that treats the file as text would change it.
  for (int i = 0; i < 1000; ++i) content += static_cast<char>(i * 7);
  test::writeFileBytes(files.path() / "chart.png", content);
  m_content.attachmentPath = (files.path() / "chart.png").string();
  ASSERT_TRUE(send({"bob@example.org"}).accepted);

  const std::string data = events().messages.at(0).data;
  // Ten is the length of boundary=" up to and including the quote. Each part then begins with "--"
  // and this boundary, and the last one is followed by the same with "--" added.
  const auto boundaryAt = data.find("boundary=\"") + 10;
  const std::string delimiter = "--" + data.substr(boundaryAt, data.find('"', boundaryAt) - boundaryAt);
  EXPECT_NE(data.find(delimiter + "\r\nContent-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
  EXPECT_EQ(events().messages.at(0).textBytes, m_content.body);
  const auto part = data.find("Content-Type: image/png; name=\"chart.png\"\r\n");
  ASSERT_NE(part, std::string::npos) << data;
  EXPECT_NE(data.find("Content-Disposition: attachment; filename=\"chart.png\"\r\n", part), std::string::npos);
  const auto start = data.find("\r\n\r\n", part) + 4;
  // The piece ends at the closing delimiter and still contains the line breaks of the encoding.
  // fromBase64 skips characters outside its alphabet by default, so they need not be removed
  // first.
  const std::string encoded = data.substr(start, data.find(delimiter + "--", start) - start);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(encoded)).toStdString(), content);
}

TEST_F(MessagingSmtp, AnAttachmentThatIsGoneOrNoFileFailsTheJobAndNothingIsSent) {
  startServer({});
  struct Case {
    const char* name;
    std::filesystem::path path;
    const char* reason;
  };
  // The first path lies in the suite's folder but is never created, which looks the same to the
  // sender as a file deleted after it was chosen. The folder itself does exist, so it needs a
  // reason of its own.
  const std::vector<Case> cases = {
      {"deleted after choosing", s_folder->path() / "deleted-after-choosing.pdf",
       "the attachment deleted-after-choosing.pdf no longer exists"},
      {"a folder", s_folder->path(), "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_content.attachmentPath = c.path.string();
    const JobResult result = send({"bob@example.org"});
    EXPECT_FALSE(result.accepted);
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
  }
  EXPECT_TRUE(events().messages.empty());
}

TEST_F(MessagingSmtp, LongLinesAndLongHeadersArriveWholeInLinesOfAtMost78Characters) {
  startServer({});
  std::string cyrillic;
  for (int i = 0; i < 600; ++i) cyrillic += "\xD0\x96";
  // Both headers are far too long for one line and have characters of several bytes near their
  // end. If a fold cut one of these in half, the decoded text would no longer equal the original.
  m_content.subject = std::string(780, 's') + "\xF0\x9F\x98\x80 \xD0\x96";
  m_account.senderName = std::string(120, 'n') + " \xC3\x85se";
  // Each piece can go wrong in quoted-printable: a line that needs soft breaks, a single dot, a
  // space and a tab at the end of a line, and a literal =3D that must not be decoded. The body
  // ends in CR LF, so nothing is added and the comparison is exact.
  m_content.body = std::string(5000, 'x') + "\r\n.\r\n" + cyrillic + " \r\n\ttabbed end\t\r\n=3D\r\n";
  const JobResult result = send({"bob@example.org"});
  ASSERT_TRUE(result.accepted) << result.reason;
  const Received message = events().messages.at(0);
  EXPECT_EQ(message.textBytes, m_content.body);
  EXPECT_EQ(message.subject, m_content.subject);
  EXPECT_EQ(message.fromName, m_account.senderName);
  std::size_t longest = 0;
  // Measures each line without its CR LF. A last line without an end is measured up to the end of
  // the data, and setting the position there ends the loop.
  for (std::size_t at = 0; at < message.data.size();) {
    const std::size_t end = message.data.find("\r\n", at);
    longest = std::max(longest, (end == std::string::npos ? message.data.size() : end) - at);
    at = end == std::string::npos ? message.data.size() : end + 2;
  }
  EXPECT_LE(longest, 78u);
}

// ---- A bulk send: its outcome, failure policy, connections and abort ----

class MessagingSmtpBulk : public MessagingSmtp {
protected:
  struct Outcome {
    std::vector<std::string> lines;
    std::string counts;
    std::string stopReason;
  };

  // Runs a bulk send to its end and returns copies of what the log, the records and the stop
  // reason said. The checks are EXPECT because ASSERT returns without a value and cannot stand in
  // a function that returns one.
  Outcome sendToAll(const std::vector<std::string>& entries, int workers) {
    SerialUi ui;
    SendRecord record;
    EmailSend bulk(m_census, record.callbacks(), m_options);
    EXPECT_GT(bulk.start(m_account, m_content, entries, workers).started, 0);
    EXPECT_TRUE(record.waitUntilEnded());
    return {record.lines(), countsText(countOutcomes(bulk.recipientRecords())), bulk.stopReason()};
  }

  // Numbers from 1 as the log does, so friend10 is Email Number 10, while its record has index 9.
  static std::vector<std::string> addresses(int count) {
    std::vector<std::string> entries;
    for (int i = 1; i <= count; ++i) entries.push_back("friend" + std::to_string(i) + "@example.org");
    return entries;
  }
};

TEST_F(MessagingSmtpBulk, CountsAndSummaryTellWhatHappenedAndAFailureForEveryJobStopsTheSend) {
  struct Case {
    const char* name;
    // Runs inside the loop, after the account and options were reset, and starts the server for
    // its row. Building the table starts nothing.
    std::function<void()> setUp;
    const char* counts;
    const char* reasonHolds;  // in the log's reason line and, for a stopped send, in the stop reason
    bool stopsSend;
    std::size_t authAttempts;
  };
  const std::vector<Case> cases = {
      {"all sent", [this] { startServer({}); }, "10 sent, 0 failed, 0 not sent.", "", false, 0},
      {"some refused",
       [this] {
         startServer({"--reject", "friend3@example.org", "--reject", "friend7@example.org"});
       },
       "8 sent, 2 failed, 0 not sent.", "friend3@example.org: ", false, 0},
      {"login denied",
       [this] {
         startTlsServer({"--auth", "alice", "s3cret"});
         m_account.userName = "alice";
         m_account.password = "wrong";
       },
       "0 sent, 1 failed, 9 not sent.", "535", true, 1},
      {"certificate not trusted",
       [this] {
         startTlsServer({});
         m_options.caFile = s_stranger.certificate.string();
       },
       "0 sent, 1 failed, 9 not sent.", "certificate", true, 0},
      {"no server set",
       [this] {
         startServer({});
         m_account.host = "";
       },
       "0 sent, 1 failed, 9 not sent.", "is not a server name", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous row changed. It has to come before setUp, which starts the server
    // and so writes the port into this new account.
    m_account = SmtpAccount{"127.0.0.1", 0, "", "", "Zoë", "anna@example.org", SmtpSecurity::None};
    m_options = NetworkOptions{"", 5000ms, 5000ms, 5000ms};
    c.setUp();
    const Outcome outcome = sendToAll(addresses(10), 1);
    EXPECT_EQ(outcome.counts, c.counts);
    EXPECT_EQ(outcome.lines.back(), std::string("Summary : ") + c.counts);
    const auto reasonLine = std::find_if(outcome.lines.begin(), outcome.lines.end(), [](const std::string& line) {
      return line.find(" , Reason : ") != line.npos;
    });
    // The row "all sent" has no reason to look for. In the other rows the first reason line is
    // checked, which for the refused addresses is that of friend3, since one worker takes the jobs
    // in order.
    if (*c.reasonHolds != '\0') {
      ASSERT_NE(reasonLine, outcome.lines.end());
      EXPECT_NE(reasonLine->find(c.reasonHolds), std::string::npos) << *reasonLine;
    }
    EXPECT_EQ(!outcome.stopReason.empty(), c.stopsSend) << outcome.stopReason;
    if (c.stopsSend) {
      EXPECT_NE(outcome.stopReason.find(c.reasonHolds), std::string::npos) << outcome.stopReason;
      // The jobs never sent are named.
      EXPECT_NE(
          std::find(outcome.lines.begin(), outcome.lines.end(), "Email Number 10 (friend10@example.org) , not sent"),
          outcome.lines.end());
    }
    // One attempt for ten recipients in the row "login denied": the remaining jobs do not repeat a
    // login that has already been refused.
    EXPECT_EQ(events().authMechanisms.size(), c.authAttempts);
  }
}

// A connection security that does not fit the server fails the same way for
// every recipient: the send stops after one attempt, saying what to change.
TEST_F(MessagingSmtpBulk, ASecurityThatDoesNotFitTheServerStopsTheSendAfterOneAttemptSayingWhatToChange) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    const char* says;
  };
  // In the first two rows each side waits for the other: the client for a greeting in plain text,
  // the server for a TLS handshake. The limits of 1500 ms set below keep that wait short.
  const std::vector<Case> cases = {
      {"STARTTLS against TLS from the first byte",
       [this] {
         startServer({"--implicit-tls", s_trusted.certificate.string(), s_trusted.key.string()});
         m_account.security = SmtpSecurity::StartTls;
       },
       "choose SSL/TLS as the connection security"},
      {"None against TLS from the first byte",
       [this] {
         startServer({"--implicit-tls", s_trusted.certificate.string(), s_trusted.key.string()});
       },
       "choose SSL/TLS as the connection security"},
      {"SSL/TLS against a plain server",
       [this] {
         startServer({});
         m_account.security = SmtpSecurity::Tls;
       },
       "choose STARTTLS as the connection security"},
      {"a login over None",
       [this] {
         startServer({"--auth", "alice", "s3cret"});
         m_account.userName = "alice";
         m_account.password = "s3cret";
       },
       "choose STARTTLS or SSL/TLS as the connection security"},
      {"no login where the server asks for one",
       [this] {
         startServer({"--auth", "alice", "s3cret"});
       },
       "asks for a login: turn the login on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_account = SmtpAccount{"127.0.0.1", 0, "", "", "Zoë", "anna@example.org", SmtpSecurity::None};
    // The right certificate is trusted from the start, so no row can fail over trust instead of
    // over the kind of security. The retry pause is short, so a retry that should not happen shows
    // in the log soon.
    m_options = NetworkOptions{s_trusted.certificate.string(), 1500ms, 1500ms, 1500ms};
    m_options.retryPauses = {10ms};
    c.setUp();
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = sendToAll(addresses(5), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(outcome.counts, "0 sent, 1 failed, 4 not sent.");
    EXPECT_NE(outcome.stopReason.find(c.says), std::string::npos) << outcome.stopReason;
    // A retry would log "failed for now". None may appear, because trying again with the same
    // settings cannot help.
    EXPECT_EQ(std::count_if(outcome.lines.begin(), outcome.lines.end(),
                            [](const std::string& line) { return line.find("failed for now") != line.npos; }),
              0);
    // At most one and not exactly one, because a login over an unencrypted connection is refused
    // before connecting and leaves none.
    EXPECT_LE(events().connections, 1);
    EXPECT_TRUE(events().messages.empty());
  }
}

// One email to all goes to every address the server accepts; each refused
// one is named with its reason and counts as failed, in the log, the counts
// and the outcome of each address.
TEST_F(MessagingSmtpBulk, OneEmailToAllGoesToTheAcceptedAddressesAndNamesEachRefusedOne) {
  startServer({"--reject", "friend2@example.org", "--reject", "friend4@example.org"});
  m_content.oneToAll = true;
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(m_census, record.callbacks(), m_options);
  ASSERT_EQ(bulk.start(m_account, m_content, addresses(4), 1).started, 1);
  ASSERT_TRUE(record.waitUntilEnded());
  const std::vector<JobRecord> records = bulk.recipientRecords();
  // One job was started, but there is a record for each address, so that two can count as sent and
  // two as failed.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(countsText(countOutcomes(records)), "2 sent, 2 failed, 0 not sent.");
  EXPECT_EQ(record.lines().back(), "Summary : 2 sent, 2 failed, 0 not sent.");
  // Indices count from 0 and the names from 1, so 1 and 3 stand for friend2 and friend4, the two
  // that the server rejects.
  for (const std::size_t refused : {1u, 3u}) {
    EXPECT_EQ(records[refused].outcome, JobOutcome::Failed);
    const std::string address = "friend" + std::to_string(refused + 1) + "@example.org";
    EXPECT_EQ(records[refused].reason.rfind(address + ": ", 0), 0u) << records[refused].reason;
    EXPECT_NE(records[refused].reason.find("550 5.1.1 unknown recipient"), std::string::npos);
    const auto lines = record.lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) {
                             return line.rfind("Email Thread Number 1 , Reason : " + address + ": ", 0) == 0;
                           }),
              lines.end());
  }
  EXPECT_EQ(records[0].outcome, JobOutcome::Sent);
  EXPECT_EQ(records[2].outcome, JobOutcome::Sent);
  const Events got = events();
  ASSERT_EQ(got.messages.size(), 1u);
  EXPECT_EQ(got.messages[0].recipients, (std::vector<std::string>{"friend1@example.org", "friend3@example.org"}));
}

TEST_F(MessagingSmtpBulk, ATemporaryRefusalIsTriedAgainAfterAPause) {
  startServer({"--tempfail", "2"});
  m_options.retryPauses = {100ms};
  const Outcome outcome = sendToAll(addresses(1), 1);
  EXPECT_EQ(outcome.counts, "1 sent, 0 failed, 0 not sent.");
  // Both refusals are logged with the server's code 451 although the job succeeds in the end: two
  // refused tries, then a third that delivers.
  EXPECT_EQ(std::count_if(outcome.lines.begin(), outcome.lines.end(),
                          [](const std::string& line) { return line.find("451") != line.npos; }),
            2);
  EXPECT_EQ(events().messages.size(), 1u);
}

TEST_F(MessagingSmtpBulk, ARefusalThatStaysTemporaryFailsOnlyItsJobAfterThreeMoreTries) {
  // The first job uses up all four refusals with its first try and three more, and fails. The
  // second then finds a server that accepts. One more try would have delivered the first job too
  // and given 2 sent. The stop reason stays empty because a temporary refusal says nothing about
  // the other recipients.
  startServer({"--tempfail", "4"});
  m_options.retryPauses = {10ms};
  const Outcome outcome = sendToAll(addresses(2), 1);
  EXPECT_EQ(outcome.counts, "1 sent, 1 failed, 0 not sent.");
  EXPECT_TRUE(outcome.stopReason.empty());
}

TEST_F(MessagingSmtpBulk, EachWorkerKeepsOneConnectionWithTlsAndLoginDoneOnce) {
  struct Case {
    const char* name;
    bool reuse;
    int connections;
    std::size_t logins;
  };
  // Six emails and two workers: with reuse there is one connection and one login for each worker,
  // without it one of each for every email. The exact 2 also needs both workers to get at least
  // one job.
  for (const auto& c : std::vector<Case>{{"reused", true, 2, 2}, {"one per email", false, 6, 6}}) {
    SCOPED_TRACE(c.name);
    startTlsServer({"--auth", "alice", "s3cret"});
    m_account.userName = "alice";
    m_account.password = "s3cret";
    m_options.reuseConnections = c.reuse;
    EXPECT_EQ(sendToAll(addresses(6), 2).counts, "6 sent, 0 failed, 0 not sent.");
    const Events got = events();
    EXPECT_EQ(got.messages.size(), 6u);
    EXPECT_EQ(got.connections, c.connections);
    EXPECT_EQ(got.authMechanisms.size(), c.logins);
    for (const auto& message : got.messages) EXPECT_TRUE(message.tls && message.authenticated);
  }
}

TEST_F(MessagingSmtpBulk, AbortCutsTheTransferToASilentServerAfterItsGrace) {
  startServer({"--silent"});
  // Far longer than the test may last, so only the abort can end the transfer and not the idle
  // limit.
  m_options.idleTimeout = 60s;
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(m_census, record.callbacks(), m_options);
  ASSERT_GT(bulk.start(m_account, m_content, addresses(4), 2).started, 0);
  // Gives both workers time to connect and to be waiting for a server that never answers.
  std::this_thread::sleep_for(300ms);
  const auto asked = std::chrono::steady_clock::now();
  bulk.requestStop();
  ASSERT_TRUE(record.waitUntilEnded(6s));
  // The grace of a message on its way, and no more.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, m_options.stopGrace + 1500ms);
  // The two jobs under way count as not sent, neither failed nor unknown: the server never
  // answered, so no message was handed over that might have arrived.
  EXPECT_EQ(countsText(countOutcomes(bulk.recipientRecords())), "0 sent, 0 failed, 4 not sent.");
  // The workers must be gone as well, not just reported as ended.
  EXPECT_EQ(m_census.live(WorkerKind::Email), 0);
}

// An abort while messages are at a server that takes a while to answer each: no
// new message begins, those on their way learn their answer within the grace
// or are unknown, and the counts agree with what the server holds.
TEST_F(MessagingSmtpBulk, AbortLetsMessagesOnTheirWayLearnTheirAnswerOrCallsThemUnknown) {
  struct Case {
    const char* name;
    const char* delayMs;  // at the server, for each message
    std::chrono::milliseconds grace;
    bool unknown;  // the answer comes after the grace
  };
  // After the pause below, the second four messages are about 300 ms into their delay. With 1000
  // ms the answer comes some 700 ms after the stop, within the grace of 2000 ms; with 4000 ms it
  // comes long after the grace of 200 ms.
  for (const auto& c : std::vector<Case>{{"answered within the grace", "1000", 2000ms, false},
                                         {"answered after the grace", "4000", 200ms, true}}) {
    SCOPED_TRACE(c.name);
    startServer({"--delay-ms", c.delayMs});
    m_options.stopGrace = c.grace;
    SerialUi ui;
    SendRecord record;
    EmailSend bulk(m_census, record.callbacks(), m_options);
    ASSERT_EQ(bulk.start(m_account, m_content, addresses(12), 4).started, 4);
    // Four messages answered, four more on their way.
    while (record.progressSteps() < 4) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    bulk.requestStop();
    ASSERT_TRUE(record.waitUntilEnded(5s));
    const SendCounts counts = countOutcomes(bulk.recipientRecords());
    EXPECT_EQ(counts.failed, 0u);
    // Four answered and four on their way make eight. The last four of the twelve must never have
    // begun, so they are in neither number.
    EXPECT_EQ(counts.sent + counts.unknown, 8u);
    // Cut after the grace, at the transfer's next look at the stop (up to a
    // second later), so one on its way longest may still have its answer.
    if (c.unknown) {
      EXPECT_GE(counts.unknown, 1u);
      EXPECT_NE(countsText(counts).find(" unknown (may have arrived), "), std::string::npos);
    } else {
      EXPECT_EQ(counts.unknown, 0u);
    }
    EXPECT_EQ(record.lines().back(), "Summary : " + countsText(counts));
    // The server may still accept a message after the client has given up on it. The wait is
    // longer than the server's delay, so its log is final before it is counted.
    std::this_thread::sleep_for(c.unknown ? 4200ms : 1200ms);  // what the server was still taking
    const std::size_t held = events().messages.size();
    // Whatever was reported as sent must be at the server. It may hold more, but only as many more
    // as were called unknown.
    EXPECT_GE(held, counts.sent);
    EXPECT_LE(held, counts.sent + counts.unknown);
  }
}

TEST_F(MessagingSmtpBulk, APaceHoldsAcrossAllWorkersOfTheSend) {
  startServer({});
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(m_census, record.callbacks(), m_options);
  // 600 emails a minute are one every 100 ms for the whole send. If each of the four workers kept
  // that pace by itself, none would have more than about eight emails and the send would be over
  // in some 0.7 s.
  bulk.setPace(600);
  // The arrival times come from another process as seconds since the epoch, so the start is taken
  // from the system clock and not from steady_clock. It is read before start(), which can only
  // make the measured time longer.
  const double started = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_EQ(bulk.start(m_account, m_content, addresses(30), 4).started, 4);
  ASSERT_TRUE(record.waitUntilEnded());
  EXPECT_EQ(countsText(countOutcomes(bulk.recipientRecords())), "30 sent, 0 failed, 0 not sent.");
  const Events got = events();
  ASSERT_EQ(got.messages.size(), 30u);
  // With four workers the log need not be in order of arrival, so the latest time is searched for.
  double last = 0;
  for (const auto& message : got.messages) last = std::max(last, message.arrival);
  // A message every 100 ms, the first at once: the thirtieth no sooner than 2.9 s after the start.
  EXPECT_GE(last - started, 2.9);
}

TEST_F(MessagingSmtpBulk, AbortDuringAPacedSendEndsAtOnce) {
  startServer({});
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(m_census, record.callbacks(), m_options);
  bulk.setPace(1);  // the second email would wait a minute
  ASSERT_GT(bulk.start(m_account, m_content, addresses(3), 2).started, 0);
  // The first email has been answered; the others wait for their turns.
  while (record.progressSteps() < 1) std::this_thread::sleep_for(20ms);
  const auto asked = std::chrono::steady_clock::now();
  bulk.requestStop();
  ASSERT_TRUE(record.waitUntilEnded(5s));
  // The next turn is almost a minute off, so a worker that slept through its wait would miss this
  // bound by far. The stop has to wake it.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  // The two waiting jobs count as not sent and not as failed, since no attempt was made for them.
  EXPECT_EQ(countsText(countOutcomes(bulk.recipientRecords())), "1 sent, 0 failed, 2 not sent.");
  EXPECT_EQ(events().messages.size(), 1u);
}

}  // namespace
}  // namespace tolvane::messaging
