/*
 * Drives the SMS sender against a Python HTTPS server on loopback and checks both the reported
 * result and the requests that really arrived. startServer writes the scripted answers, starts the
 * peer and points m_account at its port; a send then goes out through sendSms or SmsSend, and
 * requests() reads back what the peer logged. The folder and the certificates are shared by the
 * suite, while server, account and options belong to one test. A bulk send reports through
 * SendRecord, which has to be waited for before its lines are complete.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <memory>
#include <thread>

#include "messaging/message_sends.h"
#include "messaging/sms_sender.h"
#include "peers.h"
#include "support/temp_dir.h"

namespace tolvane::messaging {
namespace {

using namespace std::chrono_literals;
using test::PythonPeer;
using test::SendRecord;
using test::SerialUi;
using test::SilentOwner;
using test::TempFolder;
using test::TestCertificate;

const char* const kPath = "/myaccount/sendsms.php";

std::string answerXml(const std::string& result) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SmsResponse><version>1</version><result>" + result +
         "</result><resultstring>x</resultstring></SmsResponse>";
}

QJsonObject answer(int status, const std::string& body, QJsonObject headers = {}) {
  return QJsonObject{{"status", status}, {"body", QString::fromStdString(body)}, {"headers", headers}};
}

class MessagingSms : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_folder = new TempFolder;
    // Making RSA keys is slow, so it is done once for the suite. The servers present s_trusted;
    // s_stranger is presented by none and serves to make the certificate check fail.
    s_trusted = test::makeTestCertificate(s_folder->path(), "trusted");
    s_stranger = test::makeTestCertificate(s_folder->path(), "stranger");
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  // `answers` maps a number to the answers it gets in turn; others get "1".
  void startServer(const QJsonObject& answers = {}) {
    // The number keeps the files of each server apart in the shared folder, so the requests of one
    // test are not mixed with those of another.
    const int n = ++s_servers;
    m_out = s_folder->path() / ("requests-" + std::to_string(n) + ".jsonl");
    const auto answersFile = s_folder->path() / ("answers-" + std::to_string(n) + ".json");
    test::writeFileBytes(answersFile, QJsonDocument(answers).toJson().toStdString());
    m_server = std::make_unique<PythonPeer>(
        "sms_server.py",
        std::vector<std::string>{"--out", m_out.string(), "--cert", s_trusted.certificate.string(), "--key",
                                 s_trusted.key.string(), "--answers", answersFile.string()},
        s_folder->path());
    m_account.provider = "localhost:" + std::to_string(m_server->port());
  }

  // The path and query of every request, as the server received them.
  std::vector<std::string> requests() const {
    std::vector<std::string> paths;
    for (const auto& line : test::readLines(m_out)) {
      paths.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line))["path"].toString().toStdString());
    }
    return paths;
  }

  // to and text must come already percent-encoded. The account part is fixed to the values of
  // m_account, where "p&ss=wörd" becomes p%26ss%3Dw%C3%B6rd.
  std::string query(const std::string& to, const std::string& text) const {
    return std::string(kPath) + "?username=user%20name&password=p%26ss%3Dw%C3%B6rd&from=%2B100&to=" + to +
           "&text=" + text;
  }

  static TempFolder* s_folder;
  static TestCertificate s_trusted;
  static TestCertificate s_stranger;
  static int s_servers;

  std::filesystem::path m_out;
  WorkerCensus m_census;
  std::unique_ptr<PythonPeer> m_server;
  SmsAccount m_account{"", "user name", "p&ss=wörd", "+100"};
  NetworkOptions m_options{"", 5000ms, 5000ms, 5000ms};

  // The client trusts the server's certificate unless a test sets another caFile. No server is
  // started here, because the answers differ per test and must be known when it starts.
  void SetUp() override { m_options.caFile = s_trusted.certificate.string(); }
};

TempFolder* MessagingSms::s_folder = nullptr;
TestCertificate MessagingSms::s_trusted;
TestCertificate MessagingSms::s_stranger;
int MessagingSms::s_servers = 0;

TEST_F(MessagingSms, EveryPartArrivesAsTypedWithItsOwnRequestInOrder) {
  startServer();
  // The first part carries &, = and +, which would split or alter the query if sent bare. The
  // second shows that CR LF survives as %0D%0A, the third that text goes out as UTF-8, where €
  // takes three bytes.
  const JobResult result = sendSms(m_account, "+4712345678", {"Hi &to=123 +1", "line\r\nnext", "Grüße €"}, m_options);
  ASSERT_TRUE(result.accepted) << result.reason;
  EXPECT_EQ(requests(), (std::vector<std::string>{
                            query("%2B4712345678", "Hi%20%26to%3D123%20%2B1"),
                            query("%2B4712345678", "line%0D%0Anext"),
                            query("%2B4712345678", "Gr%C3%BC%C3%9Fe%20%E2%82%AC"),
                        }));
  const std::string host =
      QJsonDocument::fromJson(QByteArray::fromStdString(test::readLines(m_out).at(0)))["host"].toString().toStdString();
  EXPECT_EQ(host, "www." + m_account.provider);
}

TEST_F(MessagingSms, TheAnswerDecidesWhetherAPartWasAccepted) {
  struct Case {
    const char* number;
    QJsonObject answer;
    bool accepted;
    std::string reason;
  };
  // The server picks its answer by number, so each case has its own. "true" counts in either
  // letter case and 2 counts as well as 1, while HTTP 500 fails although its body says 1: a good
  // body does not make up for a bad status.
  const std::vector<Case> cases = {
      {"11", answer(200, answerXml("1")), true, ""},
      {"12", answer(200, answerXml("TRUE")), true, ""},
      {"13", answer(200, answerXml("true")), true, ""},
      {"14", answer(200, answerXml("2")), true, ""},
      {"21", answer(200, answerXml("0")), false, "result 0"},
      {"22", answer(200, answerXml("")), false, "result is empty"},
      {"23", answer(200, "<SmsResponse><error>no credit</error></SmsResponse>"), false, "answer has no result element"},
      {"24", answer(200, "<html><body>Maintenance"), false, "answer is not XML"},
      {"25", answer(500, answerXml("1")), false, "HTTP 500"},
      {"26", answer(302, "", QJsonObject{{"Location", "/elsewhere"}}), false, "redirect refused (HTTP 302)"},
  };
  QJsonObject answers;
  for (const auto& c : cases) answers[c.number] = QJsonArray{c.answer};
  startServer(answers);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const JobResult result = sendSms(m_account, c.number, {"Hello"}, m_options);
    EXPECT_EQ(result.accepted, c.accepted);
    EXPECT_EQ(result.reason, c.reason);
  }
  // A followed redirect would show twice: as a path other than kPath, and as one request more than
  // there are cases.
  for (const auto& path : requests()) EXPECT_EQ(path.rfind(kPath, 0), 0u) << "a redirect was followed: " << path;
  EXPECT_EQ(requests().size(), cases.size());
}

TEST_F(MessagingSms, AFalsePartEndsTheJobBeforeTheNextPart) {
  // Number 31 is refused at part 1 and number 32 at part 2, so 1 + 2 = 3 requests go out and part
  // "c" never does. With several parts the reason names the part, counted from 1.
  startServer(QJsonObject{{"31", QJsonArray{answer(200, answerXml("0"))}},
                          {"32", QJsonArray{answer(200, answerXml("1")), answer(200, answerXml("0"))}}});
  const std::vector<std::string> parts = {std::string(160, 'a'), "b", "c"};
  const JobResult first = sendSms(m_account, "31", parts, m_options);
  EXPECT_FALSE(first.accepted);
  EXPECT_EQ(first.reason, "part 1: result 0");
  const JobResult second = sendSms(m_account, "32", parts, m_options);
  EXPECT_FALSE(second.accepted);
  EXPECT_EQ(second.reason, "part 2: result 0");
  EXPECT_EQ(requests(), (std::vector<std::string>{query("31", std::string(160, 'a')),
                                                  query("32", std::string(160, 'a')), query("32", "b")}));
}

TEST_F(MessagingSms, ABulkSendGivesEachNumberEveryPartAndLogsPerNumber) {
  startServer(QJsonObject{{"200", QJsonArray{answer(200, answerXml("0"))}}});
  SerialUi ui;
  SendRecord record;
  SmsSend bulk(m_census, record.callbacks(), m_options);
  // Two workers share three numbers, so started is 2 while progress advances three times, once per
  // number and also for the refused one.
  EXPECT_EQ(bulk.start(m_account, {"100", "200", "300"}, {"one", "two"}, 2).started, 2);
  ASSERT_TRUE(record.waitUntilEnded());
  EXPECT_EQ(record.progressSteps(), 3);

  std::map<std::string, std::vector<std::string>> byNumber;
  for (const auto& path : requests()) {
    // 4 and 6 are the lengths of "&to=" and "&text=". Requests are grouped by number because two
    // workers may interleave theirs; the order is fixed only within a number.
    const auto to = path.find("&to=") + 4;
    const auto text = path.find("&text=");
    byNumber[path.substr(to, text - to)].push_back(path.substr(text + 6));
  }
  EXPECT_EQ(byNumber, (std::map<std::string, std::vector<std::string>>{
                          {"100", {"one", "two"}}, {"200", {"one"}}, {"300", {"one", "two"}}}));

  // Number 200 is second in the list and so is job 2. The password must stay out of the log both
  // percent-encoded and plain.
  int failed = 0;
  for (const auto& line : record.lines()) {
    EXPECT_EQ(line.find("p%26ss"), std::string::npos) << line;
    EXPECT_EQ(line.find("wörd"), std::string::npos) << line;
    if (line.find(", SMS Job Number 2 , Result : false") != std::string::npos) ++failed;
  }
  EXPECT_EQ(failed, 1);
}

// What froze the window, without the window: a send aborted while its
// requests hang and its owner serves no report is dropped, and a new send
// goes out at once; the old reports, served late, tell the whole story, and
// none reaches an owner that has gone.
TEST_F(MessagingSms, AnAbortedSendEndsAndANewOneGoesOutWhileTheOwnerServesNothing) {
  const QJsonArray hang{QJsonObject{{"hang", true}}};
  startServer(QJsonObject{{"100", hang}, {"200", hang}, {"300", hang}});
  // With 60 seconds per request, the quick end measured below cannot come from the requests timing
  // out.
  m_options.requestTimeout = 60s;
  SerialUi ui;
  for (const bool ownerLeaves : {false, true}) {
    SCOPED_TRACE(ownerLeaves ? "the owner goes while the send ends" : "the owner stays");
    SilentOwner owner;
    SendRecord record;
    SendCallbacks callbacks = record.callbacks();
    // With post set, the reports queue up in owner and reach record only when the test runs them.
    callbacks.post = [&owner](std::function<void()> report) { owner.post(std::move(report)); };
    // Both passes use one server whose log keeps growing, so new requests are counted from here.
    const std::size_t before = requests().size();
    auto aborted = std::make_unique<SmsSend>(m_census, callbacks, m_options);
    ASSERT_EQ(aborted->start(m_account, {"100", "200", "300"}, {"hi"}, 2).started, 2);
    // Waits up to 10 seconds until both workers have a request at the server; a stop before that
    // would change the counts in the summary.
    for (int i = 0; i < 1000 && requests().size() < before + 2; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(requests().size(), before + 2);

    aborted->requestStop();
    // The owner leaves before the send is destroyed, so the report that all workers ended is
    // dropped instead of queued.
    if (ownerLeaves) owner.leave();
    const auto asked = std::chrono::steady_clock::now();
    aborted.reset();
    // The requests on their way get their grace to be answered, and no more.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, m_options.stopGrace + 1500ms);
    EXPECT_EQ(m_census.live(WorkerKind::Sms), 0);

    SendRecord fresh;
    SmsSend again(m_census, fresh.callbacks(), m_options);
    ASSERT_EQ(again.start(m_account, {"400"}, {"changed"}, 1).started, 1);
    ASSERT_TRUE(fresh.waitUntilEnded());
    EXPECT_EQ(fresh.lines().back(), "Summary : 1 sent, 0 failed, 0 not sent.");

    // The send is already destroyed when these reports run, so they must not depend on it.
    for (auto& report : owner.take()) report();
    if (ownerLeaves) {
      // A timeout of zero only asks whether the end has been reported by now.
      EXPECT_FALSE(record.waitUntilEnded(0ms));
      continue;
    }
    ASSERT_TRUE(record.waitUntilEnded(0ms));
    // The two requests cut on their way may have been taken.
    EXPECT_EQ(record.lines().back(), "Summary : 0 sent, 0 failed, 2 unknown (may have arrived), 1 not sent.");
  }
}

TEST_F(MessagingSms, AccountTextsAreHeldWithAtMost255Characters) {
  startServer();
  SerialUi ui;
  SendRecord record;
  SmsSend bulk(m_census, record.callbacks(), m_options);
  SmsAccount account = m_account;
  // 300 characters are cut to 255. The letter p needs no percent-encoding, so the length found in
  // the query is the length held.
  account.password = std::string(300, 'p');
  ASSERT_GT(bulk.start(account, {"100"}, {"hi"}, 1).started, 0);
  ASSERT_TRUE(record.waitUntilEnded());
  const std::string path = requests().at(0);
  const auto password = path.find("password=") + 9;
  EXPECT_EQ(path.find('&', password) - password, 255u);
}

TEST_F(MessagingSms, FailuresOfTheConnectionNeverShowTheRequest) {
  startServer();
  // The server presents s_trusted while the client now trusts only s_stranger, so the connection
  // fails before the path and query, which carry the password, are sent.
  m_options.caFile = s_stranger.certificate.string();
  const JobResult untrusted = sendSms(m_account, "100", {"hi"}, m_options);
  EXPECT_FALSE(untrusted.accepted);
  EXPECT_FALSE(untrusted.reason.empty());
  for (const char* hidden : {"sendsms", "password", "p%26ss", "wörd"}) {
    EXPECT_EQ(untrusted.reason.find(hidden), std::string::npos) << untrusted.reason;
  }
  EXPECT_TRUE(requests().empty());
}

TEST_F(MessagingSms, AProviderThatNeverAnswersFailsTheJobAfterTheRequestTimeOut) {
  struct Case {
    const char* name;
    bool handshake;
  };
  // In the first case smtp_server.py stays silent, so the TLS handshake gets no reply; in the
  // second the handshake succeeds and the request hangs. startServer sets the provider itself, so
  // only the other branch does it by hand.
  for (const auto& c : {Case{"silent before the handshake", false}, Case{"silent after the request", true}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<PythonPeer> silent;
    if (c.handshake) {
      startServer(QJsonObject{{"100", QJsonArray{QJsonObject{{"hang", true}}}}});
    } else {
      silent = std::make_unique<PythonPeer>("smtp_server.py", std::vector<std::string>{"--silent"}, s_folder->path());
      m_account.provider = "localhost:" + std::to_string(silent->port());
    }
    m_options.requestTimeout = 1s;
    const auto began = std::chrono::steady_clock::now();
    const JobResult result = sendSms(m_account, "100", {"hi"}, m_options);
    EXPECT_FALSE(result.accepted);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_NE(result.reason.find("timed out"), std::string::npos) << result.reason;
  }
}

TEST_F(MessagingSms, ProviderAndPartsAreCheckedBeforeAnyRequest) {
  // No server is started, so both reasons have to come from checks of the input. The second
  // account has a well-formed provider, which leaves the empty list of parts as the thing refused.
  EXPECT_EQ(sendSms({"evil.example/x?y=", "u", "p", "1"}, "100", {"hi"}, m_options).reason,
            "\"evil.example/x?y=\" is not a provider domain");
  EXPECT_EQ(sendSms({"provider.example", "u", "p", "1"}, "100", {}, m_options).reason, "no message parts");
}

}  // namespace
}  // namespace tolvane::messaging
