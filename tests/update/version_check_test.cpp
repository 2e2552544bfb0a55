/*
 * Checks how the version page is fetched over HTTPS, how the answer is judged against the running
 * version, and how a check runs in the background. The fetch tests give a loopback server a fixed
 * reply, point a VersionSource at it through loopback(), and compare both the FetchResult and the
 * requests the server recorded. The findVersion test needs no server and passes in results made by
 * hand. The checker tests get their results as queued calls to `receiver`, so nothing is collected
 * until the test thread runs its event loop.
 */
#include "update/version_check.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "messaging/peers.h"
#include "support/recording_ui.h"
#include "update/loopback_http_server.h"

namespace tolvane::update {
namespace {

using namespace std::chrono_literals;
using test::httpReply;
using test::LoopbackHttpServer;

const std::string kPath{kVersionPagePath};

// The version page of a loopback server, its certificate trusted.
VersionSource loopback(const LoopbackHttpServer& server, FetchLimits limits = {}) {
  return VersionSource{"127.0.0.1", server.port(), kPath, limits, test::loopbackCaFile()};
}

class VersionFetchTest : public ::testing::Test {
protected:
  // This has to come before the first fetch: with a proxy named in the environment, the request
  // could go there instead of to the loopback server.
  void SetUp() override { test::bypassProxies(); }
};

TEST_F(VersionFetchTest, AsksForTheVersionPageWithAPlainGet) {
  LoopbackHttpServer server(httpReply("200 OK", "1.0"));
  ASSERT_TRUE(fetchVersion(loopback(server)).ok);

  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The whole request line is compared, CR LF included, so a query string or another HTTP version
  // would fail here.
  EXPECT_TRUE(requests[0].starts_with("GET /RozezodErizu/Versions/TolvaneVersion.html HTTP/1.1\r\n")) << requests[0];
  EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos)
      << requests[0];
}

TEST(VersionPageAddress, NamesHostPortAndPathOverHttps) {
  VersionSource maker;
  maker.host = "tolvane.example.org";
  // Only the host was set, so the port and path in this address come from the defaults of
  // VersionSource. The port is written out even though 443 is what https implies.
  EXPECT_EQ(versionPageUrl(maker), "https://tolvane.example.org:443/RozezodErizu/Versions/TolvaneVersion.html");
  EXPECT_EQ(productPageUrl("tolvane.example.org"), "http://tolvane.example.org/RozezodErizu/SoftwareTolvane.php");
}

// A failing case is checked in one of two ways: against the exact text in bodyOrFailure, or, when
// failureContains is not empty, only for that fragment.
struct FetchCase {
  const char* name;
  std::optional<std::string> reply;  // none: the server never answers
  bool ok;
  std::string bodyOrFailure;         // the body, or the exact failure text
  const char* failureContains = "";  // instead, for the HTTP library's own texts
};

TEST_F(VersionFetchTest, GivesTheBodyUnchangedOrTheFailureText) {
  const std::string largest(kMaxVersionPageSize, '9');
  // The byte case gives its length, 6, because a plain literal would end at the NUL and leave only
  // "1.0". The page of exactly kMaxVersionPageSize bytes passes and one more byte fails, which
  // pins the limit as inclusive. The redirect points at another port, so following it would give a
  // different failure than "302 Found".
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
  // The case that never answers ends only through these limits, so they set how long it takes.
  const FetchLimits shortLimits{1000ms, 500ms};
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case starts with no recorded requests, which lets the count at the
    // end of the loop stand for this case alone.
    LoopbackHttpServer server(c.reply);
    const FetchResult result = fetchVersion(loopback(server, shortLimits));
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
    // Exactly one request also on failure: an error reply, a dropped connection or a time-out is
    // not followed by another try.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// Nothing is asked of a server that cannot prove who it is, or speaks no TLS.
TEST_F(VersionFetchTest, OnlyAServerWithATrustedCertificateIsAsked) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Transport transport;
    bool trusted;
  };
  // Each case has a single fault. The plain server is paired with the right authority, so only the
  // lack of TLS can fail it; the other speaks TLS but is checked against a different authority.
  const std::vector<Case> cases = {
      {"plain HTTP", LoopbackHttpServer::Transport::PlainHttp, true},
      {"certificate of no trusted authority", LoopbackHttpServer::Transport::Https, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(httpReply("200 OK", "1.0"), c.transport);
    VersionSource source = loopback(server, {1000ms, 1000ms});
    // Declared outside the `if` so that the folder with the other certificate still exists when
    // fetchVersion reads caFile.
    const test::TempFolder folder;
    if (!c.trusted) source.caFile = test::makeTestCertificate(folder.path(), "other").certificate.string();
    const FetchResult result = fetchVersion(source);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.failure.empty());
    EXPECT_TRUE(server.requests().empty()) << "the request was sent";
  }
}

TEST_F(VersionFetchTest, RefusedConnectionFailsWithTheLibrarysText) {
  // The port stays bound until the test ends, so no other process can start listening there and
  // accept the connection.
  test::RefusingPort port;
  const FetchResult result = fetchVersion(VersionSource{"127.0.0.1", port.port(), kPath, {}, test::loopbackCaFile()});
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.failure.find("connect"), std::string::npos) << result.failure;
}

TEST(FindVersion, TellsTheRunningVersionFromNewsAndFailures) {
  struct Case {
    const char* name;
    FetchResult result;
    VersionFinding finding;
  };
  // The page text is compared as it stands: "1.0\n" and "1" both differ from "1.0", and "0.9"
  // counts as different with no notion of older or newer. A failed fetch is Failed even though its
  // body equals the running version, so `ok` has to be looked at before the body.
  const std::vector<Case> cases = {
      {"same version", {true, "1.0", {}}, VersionFinding::Current},
      {"empty page", {true, "", {}}, VersionFinding::Unknown},
      {"line break makes it differ", {true, "1.0\n", {}}, VersionFinding::Different},
      {"no number parsing", {true, "1", {}}, VersionFinding::Different},
      {"an older version is news too", {true, "0.9", {}}, VersionFinding::Different},
      {"failure, whatever the body", {false, "1.0", "404 Not Found"}, VersionFinding::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findVersion(c.result, "1.0"), c.finding);
  }
}

// A checker against a loopback server, collecting what it hands over to
// this thread, whose queued calls the test runs.
class VersionCheckerTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::bypassProxies();
    // QCoreApplication keeps references to argc and argv, and a process may have only one at a
    // time. Being static, all of them are made by the first SetUp and shared by the later tests.
    static int argc = 1;
    static char name[] = "version_check_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }

  // Returns once the server has recorded a request head, so the caller knows that the check is
  // under way and waiting for its answer.
  static void waitForRequest(const LoopbackHttpServer& server) {
    while (server.requests().empty()) std::this_thread::sleep_for(5ms);
  }
  // Runs the queued calls until `count` results came, or 30 s passed.
  bool waitForResults(std::size_t count) {
    // Results arrive as queued calls, so sleeping alone would never deliver one; processEvents has
    // to run on this thread. The final comparison is for equality, so more results than expected
    // fail as well.
    QElapsedTimer timer;
    timer.start();
    while (results.size() < count && timer.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(1);
    }
    return results.size() == count;
  }

  test::RecordingUi ui;
  QObject receiver;
  std::vector<FetchResult> results;
  std::vector<std::thread::id> resultThreads;
  // Appends without a lock, which relies on the checker calling it on the test thread;
  // resultThreads records the thread so that a test can verify this.
  std::function<void(const FetchResult&)> collect = [this](const FetchResult& result) {
    results.push_back(result);
    resultThreads.push_back(std::this_thread::get_id());
  };
};

TEST_F(VersionCheckerTest, HandsOverTheResultOnTheReceiversThread) {
  LoopbackHttpServer server(httpReply("200 OK", "1.2"));
  VersionChecker checker(loopback(server), &receiver);
  ASSERT_TRUE(checker.start(collect));
  ASSERT_TRUE(waitForResults(1));

  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[0].body, "1.2");
  // The fetch runs elsewhere, but the callback must run on the thread of `receiver`, which the
  // fixture created on this thread.
  EXPECT_EQ(resultThreads[0], std::this_thread::get_id());
  EXPECT_FALSE(checker.running());
  EXPECT_TRUE(ui.messages.empty()) << "the checker reports, the window shows";
}

TEST_F(VersionCheckerTest, RefusesASecondCheckWhileOneRuns) {
  // A server that never replies keeps the first check running, so the second start cannot succeed
  // just because the first had already ended.
  LoopbackHttpServer server(std::nullopt);
  VersionChecker checker(loopback(server), &receiver);
  ASSERT_TRUE(checker.start(collect));
  waitForRequest(server);
  EXPECT_FALSE(checker.start(collect));

  // The order matters: once wait() returns, the check has ended, so a result it had wrongly queued
  // would be run by processEvents and show up in `results`.
  checker.cancel();
  checker.wait();
  QCoreApplication::processEvents();
  // The abandoned check hands nothing over; only one request was ever made.
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(checker.running());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(VersionCheckerTest, ChecksAgainOnceTheLastCheckEnded) {
  LoopbackHttpServer server(httpReply("200 OK", "1.0"));
  VersionChecker checker(loopback(server), &receiver);
  ASSERT_TRUE(checker.start(collect));
  ASSERT_TRUE(waitForResults(1));
  // Started straight after the first result, with no wait() between: having handed over its result
  // is enough for the checker to accept a new check.
  ASSERT_TRUE(checker.start(collect));
  ASSERT_TRUE(waitForResults(2));
  EXPECT_EQ(results[1].body, "1.0");
}

TEST_F(VersionCheckerTest, SilentServerEndsByTheTimeOut) {
  LoopbackHttpServer server(std::nullopt);
  // Unlike a cancelled check, one that times out does hand over a result, with `ok` false and the
  // reason in `failure`.
  VersionChecker checker(loopback(server, {1000ms, 300ms}), &receiver);
  ASSERT_TRUE(checker.start(collect));
  ASSERT_TRUE(waitForResults(1));
  EXPECT_FALSE(results[0].ok);
  EXPECT_NE(results[0].failure.find("timed out"), std::string::npos) << results[0].failure;
}

// With an hour's limits, only the stop request can end this transfer: a
// checker that waited for the time-out would hang the test. The window thread
// destroys the checker and is never waited for by the checking thread.
TEST_F(VersionCheckerTest, DestroyingTheCheckerAbandonsASilentCheck) {
  LoopbackHttpServer server(std::nullopt);
  {
    VersionChecker checker(loopback(server, {1h, 1h}), &receiver);
    ASSERT_TRUE(checker.start(collect));
    waitForRequest(server);
  }
  // Runs whatever is still queued for `receiver`, which outlives the checker as a member of the
  // fixture; without this step an unwanted late result would go unnoticed.
  QCoreApplication::processEvents();
  EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace tolvane::update
