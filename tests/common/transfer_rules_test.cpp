/*
 * Runs real HTTPS and HTTP transfers through applyTransferRules against a loopback server and
 * checks which ones the rules let through. fetch prepares a curl handle with the rules, performs
 * one GET and returns the curl code, body and error text together. The tests vary the CA file,
 * scheme, host name and time limits, then compare that result with what the server saw.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/curl_handles.h"
#include "messaging/peers.h"
#include "update/loopback_http_server.h"

namespace tolvane {
namespace {

using test::LoopbackHttpServer;

// libcurl delivers a body in pieces, so each piece is appended. Returning a number other than size
// * count would make libcurl abort the transfer with a write error.
size_t keepBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct Fetched {
  CURLcode code = CURLE_OK;
  std::string body;
  std::string error;
};

// One GET through the common rules; a `host` other than 127.0.0.1 is made to
// resolve to it.
Fetched fetch(const TransferRules& rules, const std::string& scheme, int port, const std::string& host = "127.0.0.1") {
  CurlEasy curl = makeCurlEasy();
  // Starts zeroed, so a transfer that reports no text yields an empty error string.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Fetched fetched;
  applyTransferRules(curl.get(), rules, errorBuffer);
  CurlStringList resolve;
  if (host != "127.0.0.1") {
    resolve.append(host + ":" + std::to_string(port) + ":127.0.0.1");
    setCurlOption(curl.get(), CURLOPT_RESOLVE, resolve.get(), "RESOLVE");
  }
  const std::string url = scheme + "://" + host + ":" + std::to_string(port) + "/";
  setCurlOption(curl.get(), CURLOPT_URL, url.c_str(), "URL");
  setCurlOption(curl.get(), CURLOPT_WRITEFUNCTION, keepBody, "WRITEFUNCTION");
  setCurlOption(curl.get(), CURLOPT_WRITEDATA, &fetched.body, "WRITEDATA");
  fetched.code = curl_easy_perform(curl.get());
  fetched.error = errorBuffer;
  return fetched;
}

TransferRules loopbackRules(const std::string& caFile) {
  TransferRules rules;
  rules.caFile = caFile;
  rules.connectTimeout = std::chrono::seconds(5);
  rules.totalTimeout = std::chrono::seconds(10);
  return rules;
}

TEST(TransferRules, ReachOnlyAServerTheyMayTrust) {
  test::bypassProxies();
  const test::TempFolder folder;
  const std::string strangerCa = test::makeTestCertificate(folder.path(), "stranger").certificate.string();

  struct Case {
    const char* name;
    LoopbackHttpServer::Transport transport;
    std::string caFile;
    std::string scheme;
    std::string host;
    bool reached;
  };
  const std::vector<Case> cases = {
      {"trusted certificate for the address", LoopbackHttpServer::Transport::Https, test::loopbackCaFile(), "https",
       "127.0.0.1", true},
      {"certificate the CA file does not vouch for", LoopbackHttpServer::Transport::Https, strangerCa, "https",
       "127.0.0.1", false},
      {"trusted certificate for another host name", LoopbackHttpServer::Transport::Https, test::loopbackCaFile(),
       "https", "elsewhere.test", false},
      {"server that speaks no TLS newer than 1.1", LoopbackHttpServer::Transport::HttpsBelowTls12,
       test::loopbackCaFile(), "https", "127.0.0.1", false},
      {"plain HTTP where only HTTPS is allowed", LoopbackHttpServer::Transport::PlainHttp, test::loopbackCaFile(),
       "http", "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so requests() holds nothing from an earlier one.
    LoopbackHttpServer server(test::httpReply("200 OK", "reached"), c.transport);
    const Fetched fetched = fetch(loopbackRules(c.caFile), c.scheme, server.port(), c.host);
    if (c.reached) {
      EXPECT_EQ(fetched.code, CURLE_OK) << fetched.error;
      EXPECT_EQ(fetched.body, "reached");
    } else {
      EXPECT_NE(fetched.code, CURLE_OK);
      EXPECT_EQ(fetched.body, "");
      // An error code alone could also come after the request was sent; the empty list shows that
      // the refusal came first.
      EXPECT_TRUE(server.requests().empty()) << "the request went out";
    }
  }
}

TEST(TransferRules, RefuseATransferWithoutATimeLimit) {
  CurlEasy curl = makeCurlEasy();
  char errorBuffer[CURL_ERROR_SIZE] = {};
  TransferRules rules;
  // With both limits at zero nothing would end a silent transfer, so the rules must throw.
  rules.totalTimeout = std::chrono::milliseconds(0);
  rules.stallTimeout = std::chrono::seconds(0);
  EXPECT_THROW(applyTransferRules(curl.get(), rules, errorBuffer), std::invalid_argument);
}

TEST(TransferRules, StopAServerThatStalls) {
  test::bypassProxies();
  // Accepts the request and never answers.
  LoopbackHttpServer server(std::nullopt);
  TransferRules rules = loopbackRules(test::loopbackCaFile());
  // The total limit is off, which leaves the one-second stall limit to end the wait for a reply.
  rules.totalTimeout = std::chrono::milliseconds(0);
  rules.stallTimeout = std::chrono::seconds(1);
  const Fetched fetched = fetch(rules, "https", server.port());
  EXPECT_EQ(fetched.code, CURLE_OPERATION_TIMEDOUT) << fetched.error;
}

}  // namespace
}  // namespace tolvane
