#include "update/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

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

void sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client went away; nothing to tell it
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::optional<std::string> reply) : m_reply(std::move(reply)) {
  m_listenFd = boundLoopbackSocket(m_port);
  if (::listen(m_listenFd, 8) != 0) fail("listen");
  if (::pipe2(m_wakeFds, O_CLOEXEC) != 0) fail("pipe");
  m_thread = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  const char stop = 's';
  (void)!::write(m_wakeFds[1], &stop, 1);
  m_thread.join();
  ::close(m_listenFd);
  ::close(m_wakeFds[0]);
  ::close(m_wakeFds[1]);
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
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void LoopbackHttpServer::serve() {
  while (waitReadable(m_listenFd)) {
    const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    answer(client);
    ::close(client);
  }
}

void LoopbackHttpServer::answer(int client) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!waitReadable(client)) return;
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(head);
  }
  if (m_reply) {
    sendAll(client, *m_reply);
    ::shutdown(client, SHUT_WR);
    return;
  }
  // Never answers: holds the connection until the client gives up or the
  // server stops.
  while (waitReadable(client))
    if (::recv(client, buffer, sizeof buffer, 0) <= 0) return;
}

std::string httpReply(const std::string& status, const std::string& body, const std::string& extraHeaders) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void bypassProxies() { ::setenv("no_proxy", "*", 1); }

RefusingPort::RefusingPort() : m_fd(boundLoopbackSocket(m_port)) {}

RefusingPort::~RefusingPort() { ::close(m_fd); }

}  // namespace tolvane::test
