/*
 * Serves a fixed HTTP reply to tests, plain or over TLS, from a thread inside the test process.
 * The constructor prepares TLS, binds a port on loopback and starts the thread, which takes one
 * connection at a time, records the request and then replies or, without a reply, stays silent.
 * The destructor writes to a pipe that waitReadable polls beside the socket, which wakes a waiting
 * thread to stop. The recorded requests are shared between threads under a mutex. RefusingPort
 * covers the opposite case, a port where nobody answers.
 */
#include "update/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "messaging/peers.h"

namespace tolvane::test {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

// A socket bound to 127.0.0.1 on a port the system picks.
int boundLoopbackSocket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With port 0 the choice is made in bind, so getsockname has to follow to learn the number.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    fail("bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// One call may take only part of the data: if 4000 of 10000 bytes go out, the next round starts at
// offset 4000.
void sendAll(int fd, SSL* tls, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = tls != nullptr ? SSL_write(tls, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                                     : ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client went away; nothing to tell it
    sent += static_cast<size_t>(n);
  }
}

ssize_t receive(int fd, SSL* tls, char* buffer, size_t size) {
  return tls != nullptr ? SSL_read(tls, buffer, static_cast<int>(size)) : ::recv(fd, buffer, size, 0);
}

// Made at the first call and shared by the servers of the process, so trusting loopbackCaFile()
// once covers them all. The folder is static too, to live as long as the paths into it.
const TestCertificate& loopbackCertificate() {
  static const TempFolder folder;
  static const TestCertificate certificate = makeTestCertificate(folder.path(), "loopback");
  return certificate;
}

}  // namespace

const std::string& loopbackCaFile() {
  static const std::string file = loopbackCertificate().certificate.string();
  return file;
}

LoopbackHttpServer::LoopbackHttpServer(std::optional<std::string> reply, Transport transport)
    : m_reply(std::move(reply)) {
  if (transport != Transport::PlainHttp) {
    const TestCertificate& certificate = loopbackCertificate();
    m_tls = SSL_CTX_new(TLS_server_method());
    if (m_tls == nullptr || SSL_CTX_use_certificate_chain_file(m_tls, certificate.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_tls, certificate.key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("the loopback server's certificate cannot be loaded");
    }
    if (transport == Transport::HttpsBelowTls12) {
      // The old versions need the lowest security level to be offered at all.
      SSL_CTX_set_security_level(m_tls, 0);
      if (SSL_CTX_set_min_proto_version(m_tls, TLS1_VERSION) != 1 ||
          SSL_CTX_set_max_proto_version(m_tls, TLS1_1_VERSION) != 1 ||
          SSL_CTX_set_cipher_list(m_tls, "DEFAULT:@SECLEVEL=0") != 1) {
        throw std::runtime_error("the loopback server cannot be limited to TLS 1.1");
      }
    }
  }
  // A client that gives up mid-handshake must not end the test process when
  // the server's last words find the connection closed.
  ::signal(SIGPIPE, SIG_IGN);
  m_listenFd = boundLoopbackSocket(m_port);
  if (::listen(m_listenFd, 8) != 0) fail("listen");
  if (::pipe2(m_wakeFds, O_CLOEXEC) != 0) fail("pipe");
  // Comes last, because serve() uses the listening socket, the wake pipe and the TLS context from
  // its first step.
  m_thread = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The byte is never read, so the pipe stays readable and each later wait fails too, in answer()
  // as well as in serve().
  const char stop = 's';
  (void)!::write(m_wakeFds[1], &stop, 1);
  // The thread uses the descriptors and the TLS context until it ends, so they are released after
  // the join.
  m_thread.join();
  ::close(m_listenFd);
  ::close(m_wakeFds[0]);
  ::close(m_wakeFds[1]);
  SSL_CTX_free(m_tls);
}

std::vector<std::string> LoopbackHttpServer::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

bool LoopbackHttpServer::waitReadable(int fd) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Checked before the socket, so a stop wins even when a client is ready as well.
    if (fds[1].revents != 0) return false;
    // A hang-up or an error counts as readable; the read that follows reports it with 0 or less.
    if (fds[0].revents != 0) return true;
  }
}

void LoopbackHttpServer::serve() {
  while (waitReadable(m_listenFd)) {
    const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    SSL* tls = nullptr;
    if (m_tls != nullptr) {
      tls = SSL_new(m_tls);
      SSL_set_fd(tls, client);
    }
    const bool accepted = tls == nullptr || SSL_accept(tls) == 1;
    if (accepted) answer(client, tls);
    if (tls != nullptr) {
      // OpenSSL does not allow a shutdown after a failed handshake.
      if (accepted) SSL_shutdown(tls);
      // SSL_set_fd leaves the descriptor with the caller, so freeing the session does not close
      // it.
      SSL_free(tls);
    }
    ::close(client);
  }
}

void LoopbackHttpServer::answer(int client, SSL* tls) {
  std::string head;
  char buffer[4096];
  // The head may arrive in pieces, so reading goes on to the blank line that ends it. Body bytes
  // that come along in the same read are recorded too; the rest of a body is not waited for.
  while (head.find("\r\n\r\n") == std::string::npos) {
    // Bytes that OpenSSL has already taken from the socket no longer make it readable, so polling
    // while some are pending could wait for ever.
    if ((tls == nullptr || SSL_pending(tls) == 0) && !waitReadable(client)) return;
    const ssize_t n = receive(client, tls, buffer, sizeof buffer);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }
  {
    // Recorded before the reply goes out, so a test that has its reply finds the request in
    // requests().
    std::lock_guard lock(m_mutex);
    m_requests.push_back(head);
  }
  if (m_reply) {
    sendAll(client, tls, *m_reply);
    // The end is told in TLS first and then in TCP, so a client can tell a finished reply from one
    // cut short.
    if (tls != nullptr) SSL_shutdown(tls);
    ::shutdown(client, SHUT_WR);
    return;
  }
  // Never answers: holds the connection until the client gives up or the
  // server stops.
  while (waitReadable(client))
    if (receive(client, tls, buffer, sizeof buffer) <= 0) return;
}

// The extra headers go in as they stand, so each has to bring its own line end. Content-Length
// counts bytes, not characters: "Umeå" in UTF-8 gives 5.
std::string httpReply(const std::string& status, const std::string& body, const std::string& extraHeaders) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

// Replaces a value already set and holds for the whole process from then on, not for one test.
void bypassProxies() { ::setenv("no_proxy", "*", 1); }

// Bound but never listening: the system refuses connections, and the port stays taken so that no
// other program can answer on it.
RefusingPort::RefusingPort() : m_fd(boundLoopbackSocket(m_port)) {}

RefusingPort::~RefusingPort() { ::close(m_fd); }

}  // namespace tolvane::test
