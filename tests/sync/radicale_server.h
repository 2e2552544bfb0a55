#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::test {

// A Radicale server on 127.0.0.1 with one user ("anna", password "secret") in
// a plain user file, over TLS with a test certificate unless asked for plain
// HTTP. Its collections live in `folder`, so a server stopped and started
// again finds them. Stopped with this object.
class RadicaleServer {
public:
  RadicaleServer(const std::filesystem::path& folder, bool tls = true);
  ~RadicaleServer();
  RadicaleServer(const RadicaleServer&) = delete;
  RadicaleServer& operator=(const RadicaleServer&) = delete;

  std::string url() const;
  int port() const { return m_port; }
  // The certificate to trust; empty for plain HTTP.
  std::string caFile() const { return m_caFile; }
  void stop();
  void start();

private:
  std::filesystem::path m_folder;
  bool m_tls;
  int m_port = 0;
  std::string m_caFile;
  pid_t m_pid = -1;
};

// A forwarding proxy on loopback that refuses sync-collection reports, as a
// server without sync tokens does.
class TokenlessProxy {
public:
  TokenlessProxy(const std::filesystem::path& folder, int targetPort);
  ~TokenlessProxy();
  TokenlessProxy(const TokenlessProxy&) = delete;
  TokenlessProxy& operator=(const TokenlessProxy&) = delete;
  std::string url() const;

private:
  pid_t m_pid = -1;
  int m_port = 0;
};

struct PhoneReply {
  long status = 0;
  std::string body;
  std::string etag;
};

// The other device: plain HTTP requests, as a phone's address book makes them.
class Phone {
public:
  Phone(std::string baseUrl, std::string caFile) : m_base(std::move(baseUrl)), m_caFile(std::move(caFile)) {}
  PhoneReply request(const std::string& method, const std::string& path, const std::string& body = {},
                     const std::vector<std::string>& headers = {}) const;
  void makeAddressBook(const std::string& path, const std::string& displayName) const;
  // PUT without a condition; returns the ETag.
  std::string putCard(const std::string& path, const std::string& card) const;
  std::string getCard(const std::string& path) const;
  void deleteCard(const std::string& path) const;
  // The hrefs of the cards in the address book.
  std::vector<std::string> cardPaths(const std::string& collection) const;

private:
  std::string m_base;
  std::string m_caFile;
};

}  // namespace tolvane::test
