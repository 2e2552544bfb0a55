#include "update/version_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_ui.h"
#include "update/loopback_http_server.h"

namespace tolvane::update {
namespace {

using namespace std::chrono_literals;
using test::httpReply;
using test::LoopbackHttpServer;
using test::RecordedMessage;

const std::string kPath{kVersionPagePath};
const std::string kProductPage = "http://maker.test/RozezodErizu/SoftwareTolvane.php";
const std::string kOffline = "You are Offline. Connect to internet and retry. Error : ";

class VersionFetchTest : public ::testing::Test {
protected:
  void SetUp() override { test::bypassProxies(); }
};

TEST_F(VersionFetchTest, AsksForTheVersionPageWithAPlainGet) {
  LoopbackHttpServer server(httpReply("200 OK", "1.0"));
  ASSERT_TRUE(fetchVersion("127.0.0.1", kPath, server.port()).ok);

  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].starts_with("GET /RozezodErizu/Versions/TolvaneVersion.html HTTP/1.1\r\n")) << requests[0];
  EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos)
      << requests[0];
}

TEST(VersionPageAddress, NamesHostPortAndPath) {
  EXPECT_EQ(versionPageUrl("tolvane.example.org", kPath, kHttpPort),
            "http://tolvane.example.org:80/RozezodErizu/Versions/TolvaneVersion.html");
  EXPECT_EQ(productPageUrl("tolvane.example.org"), "http://tolvane.example.org/RozezodErizu/SoftwareTolvane.php");
}

struct FetchCase {
  const char* name;
  std::optional<std::string> reply;  // none: the server never answers
  bool ok;
  std::string bodyOrFailure;         // the body, or the exact failure text
  const char* failureContains = "";  // instead, for the HTTP library's own texts
};

TEST_F(VersionFetchTest, GivesTheBodyUnchangedOrTheFailureText) {
  const std::string largest(kMaxVersionPageSize, '9');
  const std::vector<FetchCase> cases = {
      {"version text", httpReply("200 OK", "1.0"), true, "1.0"},
      {"line break kept", httpReply("200 OK", "1.0\r\n"), true, "1.0\r\n"},
      {"any bytes kept", httpReply("200 OK", std::string("1.0\0\xff ", 6)), true, std::string("1.0\0\xff ", 6)},
      {"empty page", httpReply("200 OK", ""), true, ""},
      {"largest page", httpReply("200 OK", largest), true, largest},
      {"not found", httpReply("404 Not Found", "<html>gone</html>"), false, "404 Not Found"},
      {"not found in other words", httpReply("404 Not found", ""), false, "404 Not found"},
      {"server error", httpReply("500 Internal Server Error", ""), false, "500 Internal Server Error"},
      {"no reason phrase", std::string("HTTP/1.1 503\r\nContent-Length: 0\r\n\r\n"), false, "503"},
      {"redirect not followed", httpReply("302 Found", "", "Location: http://127.0.0.1:1/elsewhere\r\n"), false,
       "302 Found"},
      {"page too large", httpReply("200 OK", largest + "9"), false,
       "the version page is larger than " + std::to_string(kMaxVersionPageSize) + " bytes"},
      {"connection dropped mid-reply", std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n1.0"), false, "",
       "transfer closed"},
      {"never answers", std::nullopt, false, "", "timed out"},
  };
  const FetchLimits shortLimits{1000ms, 500ms};
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(c.reply);
    const FetchResult result = fetchVersion("127.0.0.1", kPath, server.port(), shortLimits);
    EXPECT_EQ(result.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(result.body, c.bodyOrFailure);
    } else if (*c.failureContains != '\0') {
      EXPECT_NE(result.failure.find(c.failureContains), std::string::npos) << result.failure;
      EXPECT_TRUE(result.body.empty());
    } else {
      EXPECT_EQ(result.failure, c.bodyOrFailure);
      EXPECT_TRUE(result.body.empty());
    }
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST_F(VersionFetchTest, RefusedConnectionFailsWithTheLibrarysText) {
  test::RefusingPort port;
  const FetchResult result = fetchVersion("127.0.0.1", kPath, port.port());
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.failure.find("connect"), std::string::npos) << result.failure;
}

struct PresentCase {
  const char* name;
  FetchResult result;
  std::optional<bool> answer;  // to the update question
  std::vector<RecordedMessage> messages;
  std::vector<std::string> questions;
  std::vector<std::string> openedUrls;
};

TEST(PresentResult, ShowsOneBoxPerOutcomeAndOpensOnlyOnYes) {
  const auto info = [](const std::string& text) { return RecordedMessage{MessageKind::InformationDefaultTitle, text}; };
  const std::vector<PresentCase> cases = {
      {"same version", {true, "1.0", {}}, {}, {{MessageKind::Plain, "No updates found."}}, {}, {}},
      {"empty page says nothing", {true, "", {}}, {}, {}, {}, {}},
      {"line break makes it differ",
       {true, "1.0\n", {}},
       false,
       {},
       {"Update Found. Version :1.0\n\rUpdate Now ?"},
       {}},
      {"no number parsing", {true, "1", {}}, false, {}, {"Update Found. Version :1\rUpdate Now ?"}, {}},
      {"Yes opens the product page",
       {true, "1.1", {}},
       true,
       {},
       {"Update Found. Version :1.1\rUpdate Now ?"},
       {kProductPage}},
      {"an older version is news too",
       {true, "0.9", {}},
       true,
       {},
       {"Update Found. Version :0.9\rUpdate Now ?"},
       {kProductPage}},
      {"page missing",
       {false, {}, "404 Not Found"},
       {},
       {info("Server Down. Retry later. Error : 404 Not Found")},
       {},
       {}},
      {"other 404 wording", {false, {}, "404 Not found"}, {}, {info(kOffline + "404 Not found")}, {}, {}},
      {"server error",
       {false, {}, "500 Internal Server Error"},
       {},
       {info(kOffline + "500 Internal Server Error")},
       {},
       {}},
      {"no connection",
       {false, {}, "Could not resolve host: tolvane.example.org"},
       {},
       {info(kOffline + "Could not resolve host: tolvane.example.org")},
       {},
       {}},
  };
  for (const PresentCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingUi ui;
    if (c.answer) ui.answerNext(*c.answer);
    presentResult(c.result, "1.0", kProductPage);
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_EQ(ui.questions, c.questions);
    EXPECT_EQ(ui.openedUrls, c.openedUrls);
  }
}

// A checker against a loopback server, with a recorder for what it shows.
class VersionCheckerTest : public ::testing::Test {
protected:
  void SetUp() override { test::bypassProxies(); }

  static VersionSource loopback(const LoopbackHttpServer& server, FetchLimits limits = {}) {
    return VersionSource{"127.0.0.1", server.port(), kPath, limits};
  }
  static void waitForRequest(const LoopbackHttpServer& server) {
    while (server.requests().empty()) std::this_thread::sleep_for(5ms);
  }

  test::RecordingUi ui;
  std::atomic<int> finished{0};
  std::function<void()> countFinished = [this] { ++finished; };
};

TEST_F(VersionCheckerTest, ShowsTheResultAndReportsTheEnd) {
  LoopbackHttpServer server(httpReply("200 OK", "1.2"));
  VersionChecker checker(loopback(server), kProductPage);
  ui.answerNext(true);
  ASSERT_TRUE(checker.start("1.0", countFinished));
  checker.wait();

  EXPECT_EQ(ui.questions, std::vector<std::string>{"Update Found. Version :1.2\rUpdate Now ?"});
  EXPECT_EQ(ui.openedUrls, std::vector<std::string>{kProductPage});
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(checker.running());
}

TEST_F(VersionCheckerTest, RefusesASecondCheckWhileOneRuns) {
  LoopbackHttpServer server(std::nullopt);
  VersionChecker checker(loopback(server), kProductPage);
  ASSERT_TRUE(checker.start("1.0", countFinished));
  waitForRequest(server);
  EXPECT_FALSE(checker.start("1.0", countFinished));
  EXPECT_EQ(ui.messages, (std::vector<RecordedMessage>{{MessageKind::Plain, "Max Updaters created"}}));

  checker.cancel();
  checker.wait();
  // The abandoned check shows nothing; only one request was ever made.
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(VersionCheckerTest, ChecksAgainOnceTheLastCheckEnded) {
  LoopbackHttpServer server(httpReply("200 OK", "1.0"));
  VersionChecker checker(loopback(server), kProductPage);
  ASSERT_TRUE(checker.start("1.0"));
  checker.wait();
  ASSERT_TRUE(checker.start("1.0"));
  checker.wait();
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"No updates found.", "No updates found."}));
}

TEST_F(VersionCheckerTest, SilentServerEndsByTheTimeOut) {
  LoopbackHttpServer server(std::nullopt);
  VersionChecker checker(loopback(server, {1000ms, 300ms}), kProductPage);
  ASSERT_TRUE(checker.start("1.0", countFinished));
  checker.wait();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MessageKind::InformationDefaultTitle);
  EXPECT_TRUE(ui.messages[0].text.starts_with(kOffline)) << ui.messages[0].text;
  EXPECT_NE(ui.messages[0].text.find("timed out"), std::string::npos) << ui.messages[0].text;
}

// With an hour's limits, only the stop request can end this transfer: a
// checker that waited for the time-out would hang the test.
TEST_F(VersionCheckerTest, DestroyingTheCheckerAbandonsASilentCheck) {
  LoopbackHttpServer server(std::nullopt);
  {
    VersionChecker checker(loopback(server, {1h, 1h}), kProductPage);
    ASSERT_TRUE(checker.start("1.0", countFinished));
    waitForRequest(server);
  }
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace tolvane::update
