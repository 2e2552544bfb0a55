#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;

namespace tolvane::test {

// The certificate authority to trust for the loopback servers: their own
// self-signed certificate for 127.0.0.1, made once per test process.
const std::string& loopbackCaFile();

// An HTTPS server (or a plain HTTP one) on 127.0.0.1 with a port of its own,
// for one test. It reads each request's head and answers with `reply` byte for
// byte, then closes the connection; without a reply it keeps the connection
// open and never answers. A client that fails the TLS handshake is dropped
// and its request never recorded.
class LoopbackHttpServer {
public:
  // HttpsBelowTls12 speaks nothing newer than TLS 1.1, for the clients that
  // must refuse it.
  enum class Transport { Https, HttpsBelowTls12, PlainHttp };
  explicit LoopbackHttpServer(std::optional<std::string> reply, Transport transport = Transport::Https);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return m_port; }
  // The heads of the requests received so far.
  std::vector<std::string> requests() const;

private:
  void serve();
  // Waits until `fd` is readable; false when the server is being stopped.
  bool waitReadable(int fd) const;
  void answer(int client, ssl_st* tls);

  std::optional<std::string> m_reply;
  ssl_ctx_st* m_tls = nullptr;
  int m_listenFd = -1;
  int m_wakeFds[2] = {-1, -1};
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

// Makes HTTP clients of this process reach loopback servers directly, whatever
// proxy the environment names.
void bypassProxies();

// A full reply with a status line and a body.
std::string httpReply(const std::string& status, const std::string& body, const std::string& extraHeaders = {});

// A loopback port that refuses connections: bound, so nobody else takes it,
// but not listening.
class RefusingPort {
public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int port() const { return m_port; }

private:
  int m_fd = -1;
  int m_port = 0;
};

}  // namespace tolvane::test
