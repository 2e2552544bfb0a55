#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <memory>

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

struct Received {
  std::string mailFrom;
  std::vector<std::string> recipients;
  std::string data;
  bool tls = false;
  bool authenticated = false;
};

struct Events {
  std::vector<Received> messages;
  std::vector<std::string> authMechanisms;
};

std::string headerBlock(const std::string& data) { return data.substr(0, data.find("\r\n\r\n") + 2); }
std::string bodyOf(const std::string& data) { return data.substr(data.find("\r\n\r\n") + 4); }

class MessagingSmtp : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_folder = new TempFolder;
    s_trusted = makeTestCertificate(s_folder->path(), "trusted");
    s_stranger = makeTestCertificate(s_folder->path(), "stranger");
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  void startServer(std::vector<std::string> arguments) {
    m_out = s_folder->path() / ("events-" + std::to_string(++s_servers) + ".jsonl");
    arguments.insert(arguments.end(), {"--out", m_out.string()});
    m_server = std::make_unique<PythonPeer>("smtp_server.py", arguments, s_folder->path());
    m_account.port = m_server->port();
  }
  void startTlsServer(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--tls", s_trusted.certificate.string(), s_trusted.key.string()});
    startServer(std::move(arguments));
    m_account.useTls = true;
    m_options.caFile = s_trusted.certificate.string();
  }

  Events events() const {
    Events events;
    for (const auto& line : test::readLines(m_out)) {
      const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      if (record["event"].toString() == "auth") {
        events.authMechanisms.push_back(record["mechanism"].toString().toStdString());
        continue;
      }
      Received message;
      message.mailFrom = record["mail_from"].toString().toStdString();
      for (const auto& rcpt : record["rcpt_tos"].toArray()) message.recipients.push_back(rcpt.toString().toStdString());
      message.data = QByteArray::fromBase64(record["data"].toString().toLatin1()).toStdString();
      message.tls = record["tls"].toBool();
      message.authenticated = record["authenticated"].toBool();
      events.messages.push_back(std::move(message));
    }
    return events;
  }

  JobResult send(const std::vector<std::string>& entries, std::size_t job = 0) {
    return sendEmail(m_account, m_content, entries, job, m_options);
  }

  static TempFolder* s_folder;
  static TestCertificate s_trusted;
  static TestCertificate s_stranger;
  static int s_servers;

  std::filesystem::path m_out;
  std::unique_ptr<PythonPeer> m_server;
  SmtpAccount m_account{"127.0.0.1", 0, "", "", "Zoë", "anna@example.org", false};
  EmailContent m_content{"Hello", "Dear friend,\r\n.\r\n..starts with dots\r\nÅse\r\n", "", false};
  NetworkOptions m_options{"", 5000ms, 5000ms, 5000ms};
};

TempFolder* MessagingSmtp::s_folder = nullptr;
TestCertificate MessagingSmtp::s_trusted;
TestCertificate MessagingSmtp::s_stranger;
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
  for (const char* expected : {"\r\nFrom: =?UTF-8?B?Wm/Dqw==?= <anna@example.org>\r\n", "\r\nTo: bob@example.org\r\n",
                               "\r\nSubject: =?UTF-8?B?SGVsbG8=?=\r\n", "\r\nX-Mailer: Tolvane Email Agent\r\n",
                               "\r\nMIME-Version: 1.0\r\n", "\r\nContent-Type: text/plain; charset=UTF-8\r\n",
                               "\r\nContent-Transfer-Encoding: 8bit\r\n", "\r\nMessage-ID: <"}) {
    EXPECT_NE(headers.find(expected), std::string::npos) << expected << " in\n" << headers;
  }
  EXPECT_EQ(headers.rfind("Date: ", 0), 0u) << headers;
  EXPECT_EQ(bodyOf(message.data), m_content.body);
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
  EXPECT_EQ(bodyOf(data), "one\r\ntwo\r\n");
}

TEST_F(MessagingSmtp, OneEmailToAllPutsEveryAddressInTheEnvelopeOnly) {
  startServer({});
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(record.callbacks(), m_options);
  m_content.oneToAll = true;
  EXPECT_EQ(bulk.start(m_account, m_content, {"bob@example.org", "carl@example.org; dora@example.org"}, 8), 1);
  ASSERT_TRUE(record.waitUntilEnded());
  EXPECT_EQ(bulk.jobCount(), 1u);

  const Events got = events();
  ASSERT_EQ(got.messages.size(), 1u);
  EXPECT_EQ(got.messages[0].recipients,
            (std::vector<std::string>{"bob@example.org", "carl@example.org", "dora@example.org"}));
  const std::string headers = headerBlock(got.messages[0].data);
  EXPECT_EQ(headers.find("\r\nTo:"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("bob@"), std::string::npos) << headers;
}

TEST_F(MessagingSmtp, OneEmailPerContactSendsEachJobToItsOwnEntryOnly) {
  startServer({});
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(record.callbacks(), m_options);
  const std::vector<std::string> entries = {"bob@example.org", "carl@example.org;dora@example.org", "eve@example.org"};
  EXPECT_EQ(bulk.start(m_account, m_content, entries, 2), 2);
  ASSERT_TRUE(record.waitUntilEnded());

  std::map<std::string, std::string> toByRecipients;
  for (const auto& message : events().messages) {
    std::string recipients;
    for (const auto& r : message.recipients) recipients += r + " ";
    const std::string headers = headerBlock(message.data);
    const auto to = headers.find("\r\nTo: ") + 6;
    toByRecipients[recipients] = headers.substr(to, headers.find("\r\n", to) - to);
  }
  EXPECT_EQ(toByRecipients, (std::map<std::string, std::string>{
                                {"bob@example.org ", "bob@example.org"},
                                {"carl@example.org dora@example.org ", "carl@example.org, dora@example.org"},
                                {"eve@example.org ", "eve@example.org"},
                            }));
  EXPECT_EQ(record.progressSteps(), 3);
}

TEST_F(MessagingSmtp, ARefusedRecipientFailsItsJobWithTheServersReply) {
  startServer({"--reject", "nobody@example.org"});
  SerialUi ui;
  SendRecord record;
  EmailSend bulk(record.callbacks(), m_options);
  bulk.start(m_account, m_content, {"bob@example.org", "nobody@example.org"}, 1);
  ASSERT_TRUE(record.waitUntilEnded());
  const auto lines = record.lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Email Thread Number 1 created.");
  EXPECT_EQ(lines[1], "Email Thread Number 1 , Assigned Email Job Number 1");
  EXPECT_EQ(lines[2], "Email Thread Number 1 , Email Number 1 , Result : true");
  EXPECT_EQ(lines[3], "Email Thread Number 1 , Assigned Email Job Number 2");
  EXPECT_EQ(lines[4], "Email Thread Number 1 , Email Number 2 , Result : false");
  EXPECT_EQ(lines[5].rfind("Email Thread Number 1 , Reason : ", 0), 0u);
  EXPECT_NE(lines[5].find("550 5.1.1 unknown recipient"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6],
            "Email Thread Number 1 no ToDo email job was found. (All email jobs are already assigned or done)");
  EXPECT_EQ(lines[7], "Email Thread Number 1 destroyed.");
}

TEST_F(MessagingSmtp, InOneEmailToAllOneRefusedAddressFailsTheEmail) {
  startServer({"--reject", "nobody@example.org"});
  m_content.oneToAll = true;
  EXPECT_FALSE(send({"bob@example.org", "nobody@example.org"}).accepted);
  EXPECT_TRUE(events().messages.empty());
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
  EXPECT_EQ(got.authMechanisms, std::vector<std::string>{"LOGIN"});
}

TEST_F(MessagingSmtp, LoginOverAPlainSessionWhenTlsIsOff) {
  startServer({"--auth", "alice", "s3cret"});
  m_account.userName = "alice";
  m_account.password = "s3cret";
  ASSERT_TRUE(send({"bob@example.org"}).accepted);
  EXPECT_EQ(events().authMechanisms, std::vector<std::string>{"LOGIN"});
}

TEST_F(MessagingSmtp, ARefusedLoginFailsWithoutShowingTheCredentials) {
  startServer({"--auth", "alice", "s3cret"});
  m_account.userName = "alice";
  m_account.password = "wrong-password";
  const JobResult result = send({"bob@example.org"});
  EXPECT_FALSE(result.accepted);
  EXPECT_NE(result.reason.find("535"), std::string::npos) << result.reason;
  for (const char* secret : {"wrong-password", "alice", "YWxpY2U=", "d3JvbmctcGFzc3dvcmQ="}) {
    EXPECT_EQ(result.reason.find(secret), std::string::npos) << result.reason;
  }
  EXPECT_TRUE(events().messages.empty());
}

TEST_F(MessagingSmtp, WithoutTheLoginMechanismTheEmailGoesWithoutLogin) {
  startServer({"--no-login-mechanism"});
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
  const std::vector<Case> cases = {
      {"no STARTTLS offered", {}, true},
      {"STARTTLS refused", {"--refuse-starttls"}, true},
      {"certificate not trusted", {"--tls", s_trusted.certificate.string(), s_trusted.key.string()}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.server;
    arguments.insert(arguments.end(), {"--auth", "alice", "s3cret"});
    startServer(arguments);
    m_account.useTls = true;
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
  m_options.idleTimeout = 1s;
  const auto began = std::chrono::steady_clock::now();
  const JobResult result = send({"bob@example.org"});
  EXPECT_FALSE(result.accepted);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  EXPECT_NE(result.reason.find("timeout"), std::string::npos) << result.reason;
}

TEST_F(MessagingSmtp, NoServerListeningFailsTheJob) {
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
    EXPECT_EQ(result.reason.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
  }
  EXPECT_TRUE(events().messages.empty());
}

TEST_F(MessagingSmtp, AnAttachmentThatExistsIsSentInBase64) {
  startServer({});
  TempFolder files;
  std::string content;
  for (int i = 0; i < 1000; ++i) content += static_cast<char>(i * 7);
  test::writeFileBytes(files.path() / "chart.png", content);
  m_content.attachmentPath = (files.path() / "chart.png").string();
  ASSERT_TRUE(send({"bob@example.org"}).accepted);

  const std::string data = events().messages.at(0).data;
  const auto boundaryAt = data.find("boundary=\"") + 10;
  const std::string delimiter = "--" + data.substr(boundaryAt, data.find('"', boundaryAt) - boundaryAt);
  EXPECT_NE(data.find(delimiter + "\r\nContent-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
  EXPECT_NE(data.find("\r\n\r\n" + m_content.body + "\r\n" + delimiter + "\r\n"), std::string::npos);
  const auto part = data.find("Content-Type: image/png; name=\"chart.png\"\r\n");
  ASSERT_NE(part, std::string::npos) << data;
  EXPECT_NE(data.find("Content-Disposition: attachment; filename=\"chart.png\"\r\n", part), std::string::npos);
  const auto start = data.find("\r\n\r\n", part) + 4;
  const std::string encoded = data.substr(start, data.find(delimiter + "--", start) - start);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(encoded)).toStdString(), content);
}

TEST_F(MessagingSmtp, AMissingAttachmentFileSendsTheEmailWithoutIt) {
  startServer({});
  m_content.attachmentPath = (s_folder->path() / "deleted-after-choosing.pdf").string();
  ASSERT_TRUE(send({"bob@example.org"}).accepted);
  const std::string data = events().messages.at(0).data;
  EXPECT_EQ(data.find("multipart"), std::string::npos);
  EXPECT_EQ(bodyOf(data), m_content.body);
}

}  // namespace
}  // namespace tolvane::messaging
