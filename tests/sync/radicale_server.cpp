/*
 * Gives the sync tests real HTTP peers on loopback. RadicaleServer writes its configuration into a
 * folder, runs Radicale as a child process and is ready for use once its port accepts connections;
 * TokenlessProxy runs a script that forwards to a given port and reports its own through a file.
 * Both leave stopping and reaping the process to the same helper. Phone plays a second client of
 * the server: its other methods go through Phone::request, one blocking libcurl transfer, and most
 * turn an unexpected status into an exception.
 */
#include "radicale_server.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tolvane::test {
namespace {

// The zeroed address asks for port 0, for which the kernel picks a free port; getsockname reads it
// back. The socket is closed before returning so that the server can bind the port itself.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port on loopback");
  }
  ::close(fd);
  // The kernel keeps the port in network byte order, so it is converted before it goes into a
  // config file or a URL as a number.
  return ntohs(address.sin_port);
}

// Opens a TCP connection and drops it at once. True means that something listens on the port; no
// HTTP request is made.
bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The words are taken by value because argv points into them and posix_spawn wants non-const
// pointers; the copy lives until the call returns. posix_spawn does not search PATH, so the first
// word must be a path such as /usr/bin/python3.
pid_t spawn(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + words[0]);
  }
  return pid;
}

// Tries the port every 50 ms for up to 30 seconds. Each round also asks whether the child has
// ended, so a server that quits over its configuration is reported at once instead of after the
// full wait.
void waitForPort(pid_t pid, int port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!accepts(port)) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) throw std::runtime_error("the server ended before it listened");
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the server did not start listening");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// SIGTERM gives the process 100 rounds of 20 ms, about two seconds, to finish by itself. SIGKILL
// cannot be caught, so the last waitpid may block. Setting pid to -1 through the reference makes a
// further call do nothing, which lets a test call stop() before the destructor does.
void end(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// libcurl may deliver a body in several pieces without a terminating null, so each is appended by
// its length. Returning any other count than the one received would abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// libcurl calls this once for each header line, line end included. The tag is stored with its
// quotes, which are part of an ETag: from a line ETag: "abc" the space in front and the CRLF
// behind are cut, leaving "abc" in quotes.
std::size_t collectEtag(char* data, std::size_t size, std::size_t count, void* user) {
  std::string line(data, size * count);
  if (line.size() > 5 && (line.rfind("ETag:", 0) == 0 || line.rfind("etag:", 0) == 0)) {
    std::string value = line.substr(5);
    value.erase(0, value.find_first_not_of(' '));
    // With nothing but a line end left, find_last_not_of gives npos, and npos + 1 is 0, so the
    // whole value is erased.
    value.erase(value.find_last_not_of("\r\n ") + 1);
    *static_cast<std::string*>(user) = value;
  }
  return size * count;
}

// A self-signed certificate for 127.0.0.1; its own file is the authority to trust.
void makeCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key) {
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
      " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
      key.string() + "' -out '" + certificate.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
}

}  // namespace

RadicaleServer::RadicaleServer(const std::filesystem::path& folder, bool tls) : m_folder(folder), m_tls(tls) {
  std::filesystem::create_directories(folder);
  m_port = freePort();
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // server starts. These are the credentials Phone::request sends.
  std::ofstream(folder / "users") << "anna:secret\n";
  std::ofstream config(folder / "config");
  config << "[server]\nhosts = 127.0.0.1:" << m_port << "\n";
  if (tls) {
    makeCertificate(folder / "cert.pem", folder / "key.pem");
    m_caFile = (folder / "cert.pem").string();
    config << "ssl = True\ncertificate = " << m_caFile << "\nkey = " << (folder / "key.pem").string() << "\n";
  }
  // The plain setting matches the users file, which holds the password as written. A delay of 0
  // switches off the pause Radicale makes after a failed login.
  config << "[auth]\ntype = htpasswd\nhtpasswd_filename = " << (folder / "users").string()
         << "\nhtpasswd_encryption = plain\ndelay = 0\n"
         << "[storage]\nfilesystem_folder = " << (folder / "collections").string() << "\n"
         << "[rights]\ntype = owner_only\n[web]\ntype = none\n[logging]\nlevel = critical\n";
  // Closing flushes the buffered text; the process started next reads this file.
  config.close();
  start();
}

RadicaleServer::~RadicaleServer() { stop(); }

// Can follow stop(): the port, the config and the collections folder stay the same, so url() and
// the stored cards outlast a restart.
void RadicaleServer::start() {
  m_pid = spawn({"/usr/bin/python3", "-m", "radicale", "--config", (m_folder / "config").string()});
  waitForPort(m_pid, m_port);
}

void RadicaleServer::stop() { end(m_pid); }

std::string RadicaleServer::url() const {
  return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
}

// The script chooses the port itself, so there is none to poll beforehand; its ready file is
// awaited and the number read from it.
TokenlessProxy::TokenlessProxy(const std::filesystem::path& folder, int targetPort) {
  const std::filesystem::path ready = folder / "proxy-ready";
  m_pid = spawn({"/usr/bin/python3", std::string(TOLVANE_SOURCE_DIR) + "/tests/sync/tokenless_proxy.py", "--ready",
                 ready.string(), "--target", std::to_string(targetPort)});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(ready)) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the proxy did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream(ready) >> m_port;
}

TokenlessProxy::~TokenlessProxy() { end(m_pid); }

std::string TokenlessProxy::url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

// Each call uses a fresh handle, so no connection is carried over. An HTTP error such as 404 comes
// back in reply.status for the caller to judge; only a failed transfer throws.
PhoneReply Phone::request(const std::string& method, const std::string& path, const std::string& body,
                          const std::vector<std::string>& headers) const {
  CURL* curl = curl_easy_init();
  PhoneReply reply;
  const std::string url = m_base + path;
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_USERPWD, "anna:secret");
  if (!body.empty()) {
    // libcurl does not copy the body, which must stay alive until the transfer ends. This option
    // alone would send a POST; CURLOPT_CUSTOMREQUEST puts the wanted method name in its place.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  if (!m_caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, m_caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectEtag);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.etag);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  // Checked only after the cleanup, so that the exception leaves neither the header list nor the
  // handle behind.
  if (code != CURLE_OK) throw std::runtime_error(std::string("phone request failed: ") + curl_easy_strerror(code));
  return reply;
}

// The display name goes into the XML as given, so it must not contain characters such as & or <.
// Only 201 is accepted; a path already in use is therefore an error.
void Phone::makeAddressBook(const std::string& path, const std::string& displayName) const {
  const PhoneReply reply = request(
      "MKCOL", path,
      "<?xml version=\"1.0\"?><D:mkcol xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop>"
      "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype><D:displayname>" +
          displayName + "</D:displayname></D:prop></D:set></D:mkcol>");
  if (reply.status != 201) throw std::runtime_error("MKCOL answered " + std::to_string(reply.status));
}

std::string Phone::putCard(const std::string& path, const std::string& card) const {
  // Without its own Content-Type the body would go out as a web form, libcurl's default for posted
  // fields. Any 2xx status passes, since 201 / 100 and 204 / 100 are both 2.
  const PhoneReply reply = request("PUT", path, card, {"Content-Type: text/vcard"});
  if (reply.status / 100 != 2) throw std::runtime_error("PUT answered " + std::to_string(reply.status));
  return reply.etag;
}

std::string Phone::getCard(const std::string& path) const {
  const PhoneReply reply = request("GET", path);
  if (reply.status != 200) throw std::runtime_error("GET answered " + std::to_string(reply.status));
  return reply.body;
}

// Deleting a card that is already gone throws, as 404 / 100 is 4.
void Phone::deleteCard(const std::string& path) const {
  const PhoneReply reply = request("DELETE", path);
  if (reply.status / 100 != 2) throw std::runtime_error("DELETE answered " + std::to_string(reply.status));
}

// Depth: 1 asks for the collection and its direct members; the .vcf ending in the pattern leaves
// out the collection itself. The pattern expects href elements without a namespace prefix, and its
// first group is the path without the tags. The status is not looked at, so an answer without such
// elements gives an empty list.
std::vector<std::string> Phone::cardPaths(const std::string& collection) const {
  const PhoneReply reply = request(
      "PROPFIND", collection,
      "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getetag/></D:prop></D:propfind>", {"Depth: 1"});
  std::vector<std::string> paths;
  static const std::regex kHref("<href>([^<]*\\.vcf)</href>");
  for (auto it = std::sregex_iterator(reply.body.begin(), reply.body.end(), kHref); it != std::sregex_iterator();
       ++it) {
    paths.push_back((*it)[1]);
  }
  return paths;
}

}  // namespace tolvane::test
