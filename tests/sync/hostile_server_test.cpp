/*
 * Runs the sync against loopback servers that redirect it, send too much or stay silent, and
 * checks how it gives up. The fixture stores one contact; failedSync runs a sync that must throw,
 * confirms that the store and the sync tables are unchanged, and hands the error to the test to
 * judge. Replies come from LoopbackHttpServer objects or from a Python script in a child process,
 * which reports its port through a file. The last test calls CardDavClient directly and so does
 * without the store checks.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "store/store_fixture.h"
#include "sync/address_book_sync.h"
#include "sync/sync_tables.h"
#include "update/loopback_http_server.h"

// POSIX leaves the declaration of environ to the program. It is handed to posix_spawn so that the
// script runs with the environment of the test.
extern char** environ;

namespace tolvane {
namespace {

using test::LoopbackHttpServer;
using Transport = LoopbackHttpServer::Transport;

// A server of hostile_server.py on loopback, plain HTTP, answering every
// request in one hostile way.
class ScriptedServer {
public:
  // Returns only once the script has created its ready file, from which the port is read. The mode
  // is part of the file name, so servers of different modes can share a folder.
  ScriptedServer(const std::filesystem::path& folder, const std::string& mode) {
    const std::filesystem::path ready = folder / ("ready-" + mode);
    std::vector<std::string> words = {
        "/usr/bin/python3", std::string(TOLVANE_SOURCE_DIR) + "/tests/sync/hostile_server.py",
        "--ready",          ready.string(),
        "--mode",           mode};
    // posix_spawn takes a null-terminated array of non-const pointers. They point into words,
    // which must therefore stay unchanged until the call is done.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the hostile server");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(ready)) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the hostile server did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream(ready) >> m_port;
  }
  ~ScriptedServer() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  // Two objects with the same m_pid would both kill and reap it, the second one perhaps hitting a
  // process that has since been given that number.
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
  pid_t m_pid = -1;
  int m_port = 0;
};

std::string loopbackUrl(Transport transport, const std::string& host, int port) {
  return (transport == Transport::Https ? "https://" : "http://") + host + ":" + std::to_string(port);
}

// Each test begins with one contact and no earlier sync. failedSync depends on that when it
// expects one contact, no synced cards and an empty sync token.
class HostileServerTest : public test::StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    test::bypassProxies();
    ContactTexts anna;
    anna[static_cast<std::size_t>(ContactField::Name)] = "Anna";
    anna[static_cast<std::size_t>(ContactField::Email)] = "anna@example.org";
    (void)store().saveContact(EditMode::Create, 0, anna, {"General"});
  }

  // An empty addressBook leaves it to the sync to discover one. The stall timeout of one second
  // keeps the test of the silent server short.
  static SyncRequest requestTo(const std::string& url, const std::string& addressBook) {
    SyncRequest request;
    request.account = {url, "anna", "secret", addressBook, test::loopbackCaFile()};
    request.account.stallTimeout = std::chrono::seconds(1);
    request.unsurePairs = UnsurePairs::Merge;
    return request;
  }

  // The sync fails, and the store is as it was.
  SyncError failedSync(const SyncRequest& request) {
    // Holding the error in an optional lets the store checks below run whether or not the sync
    // threw.
    std::optional<SyncError> failure;
    try {
      (void)syncAddressBook(store(), request);
    } catch (const SyncError& error) {
      failure = error;
    }
    EXPECT_EQ(store().allContacts().size(), 1U);
    EXPECT_TRUE(readSyncedCards(database()).empty());
    EXPECT_EQ(readSyncValue(database(), kSyncTokenValue), "");
    // ADD_FAILURE records the failure but does not leave the function, so the caller still needs
    // an error to inspect.
    if (!failure) {
      ADD_FAILURE() << "no error";
      return {SyncErrorKind::Server, "no error"};
    }
    // The request's password is the word secret, so a message that quoted the credentials would be
    // caught here.
    EXPECT_EQ(std::string(failure->what()).find("secret"), std::string::npos) << failure->what();
    return *failure;
  }
};

// A server that points elsewhere gets no second request: the password would
// go along. The other server, which records every request, sees none.
TEST_F(HostileServerTest, ThePasswordGoesToNoOtherServer) {
  struct Case {
    const char* name;
    Transport transport;
    const char* otherHost;
    const char* addressBook;
    // The first server's answer to every request, given the other's address.
    std::function<std::string(const std::string&)> reply;
  };
  // Two servers run at once, so the port differs in all cases; the second case changes the host
  // name as well. The third sends no redirect but names the other server inside a 207 answer, so
  // checking the Location header alone would miss it. Only the first case gives an address book,
  // the others go through discovery.
  const std::vector<Case> cases = {
      {"the address book moved to another port", Transport::Https, "127.0.0.1", "/anna/contacts/",
       [](const std::string& other) {
         return test::httpReply("301 Moved Permanently", {}, "Location: " + other + "/anna/contacts/\r\n");
       }},
      {"discovery moved to another host name", Transport::PlainHttp, "localhost", "",
       [](const std::string& other) {
         return test::httpReply("301 Moved Permanently", {}, "Location: " + other + "/dav/\r\n");
       }},
      {"the principal on another server", Transport::Https, "127.0.0.1", "",
       [](const std::string& other) {
         return test::httpReply("207 Multi-Status",
                                "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response>"
                                "<d:href>/</d:href><d:propstat><d:prop><d:current-user-principal><d:href>" +
                                    other +
                                    "/anna/</d:href></d:current-user-principal></d:prop>"
                                    "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>",
                                "Content-Type: application/xml\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The other server has to start first: its port goes into otherUrl, which the first server's
    // answer then carries.
    LoopbackHttpServer other(test::httpReply("207 Multi-Status", "<multistatus xmlns=\"DAV:\"/>"), c.transport);
    const std::string otherUrl = loopbackUrl(c.transport, c.otherHost, other.port());
    LoopbackHttpServer first(c.reply(otherUrl), c.transport);

    const SyncError error = failedSync(requestTo(loopbackUrl(c.transport, "127.0.0.1", first.port()), c.addressBook));
    EXPECT_EQ(error.kind(), SyncErrorKind::Moved) << error.what();
    EXPECT_NE(std::string(error.what()).find(otherUrl), std::string::npos) << error.what();
    // The streamed front() is evaluated only when the expectation fails, which means there is a
    // request to show.
    EXPECT_TRUE(other.requests().empty()) << other.requests().front();
    ASSERT_FALSE(first.requests().empty());
    // Shows that credentials were in play at all; without this, an empty list at the other server
    // would prove little.
    EXPECT_NE(first.requests().front().find("Authorization: Basic"), std::string::npos);
  }
}

// Answers a sync must not wait for or hold: each fails soon, with a reason.
struct HostileAnswer {
  // Ends up in the generated test name, so it must be unique and free of spaces and hyphens.
  const char* name;
  const char* mode;  // of hostile_server.py; empty: a server that never answers
  SyncErrorKind kind;
  // A part of the expected message, found by search, so the text around it may change.
  const char* reason;
};

// GoogleTest uses this to print the parameter; without it a failure would show the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const HostileAnswer& answer) { return out << answer.name; }

class HostileAnswerTest : public HostileServerTest, public ::testing::WithParamInterface<HostileAnswer> {};

TEST_P(HostileAnswerTest, FailsSoonAndChangesNothing) {
  const HostileAnswer& answer = GetParam();
  // Declared outside the branches so that whichever server is started lives until the sync is
  // over.
  std::unique_ptr<ScriptedServer> scripted;
  std::unique_ptr<LoopbackHttpServer> silent;
  std::string url;
  if (answer.mode[0] != '\0') {
    scripted = std::make_unique<ScriptedServer>(m_folder.path(), answer.mode);
    url = scripted->url();
  } else {
    silent = std::make_unique<LoopbackHttpServer>(std::nullopt, Transport::PlainHttp);
    url = loopbackUrl(Transport::PlainHttp, "127.0.0.1", silent->port());
  }
  const auto start = std::chrono::steady_clock::now();
  const SyncError error = failedSync(requestTo(url, "/anna/contacts/"));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error.kind(), answer.kind) << error.what();
  EXPECT_NE(std::string(error.what()).find(answer.reason), std::string::npos) << error.what();
  // Far below the five minutes a request may take in all, even on a busy machine.
  EXPECT_LT(took, std::chrono::seconds(120));
}

// The name function yields tests such as
// Servers/HostileAnswerTest.FailsSoonAndChangesNothing/Silent. A server that goes quiet counts as
// Offline, while one that sends too much breaks the Protocol.
INSTANTIATE_TEST_SUITE_P(
    Servers, HostileAnswerTest,
    ::testing::Values(HostileAnswer{"Huge", "huge", SyncErrorKind::Protocol, "larger than 256 MiB"},
                      HostileAnswer{"CompressedBomb", "bomb", SyncErrorKind::Protocol, "larger than 256 MiB"},
                      HostileAnswer{"Silent", "", SyncErrorKind::Offline, "stopped answering"}),
    [](const auto& server) { return std::string(server.param.name); });

// One card is bounded far below a listing: a card of more than 8 MiB is
// refused as soon as that much has come.
TEST_F(HostileServerTest, AHugeCardIsRefusedAtTheCardBound) {
  // The same mode as in the Huge case, so the call alone decides which bound applies: 256 MiB in a
  // sync, 8 MiB in fetchCard. A whole sync would end at the larger bound, hence the direct use of
  // the client.
  ScriptedServer huge(m_folder.path(), "huge");
  CardDavClient client(requestTo(huge.url(), "/anna/contacts/").account);
  try {
    (void)client.fetchCard("/anna/contacts/anna.vcf");
    ADD_FAILURE() << "no error";
  } catch (const SyncError& error) {
    EXPECT_EQ(error.kind(), SyncErrorKind::Protocol) << error.what();
    EXPECT_NE(std::string(error.what()).find("larger than 8 MiB, more than a card holds"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace tolvane
