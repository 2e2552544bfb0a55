/*
 * Gives the messaging tests child-process servers, throwaway certificates and recorders for what a
 * send reports. A PythonPeer can be used once its constructor returns, because that waits for the
 * script's ready file and reads the port from it. SerialUi and SendRecord can be called from
 * worker threads while the test thread reads them, so each guards its records with its own mutex.
 */
#include "peers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tolvane::test {

TempFolder::TempFolder() {
  // mkdtemp replaces the six X characters in place, so the pattern must be writable, and it holds
  // the final path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-messaging-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  m_path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

TestCertificate makeTestCertificate(const std::filesystem::path& folder, const std::string& name) {
  TestCertificate made{folder / (name + "-cert.pem"), folder / (name + "-key.pem")};
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
      " -addext subjectAltName=DNS:localhost,DNS:www.localhost,IP:127.0.0.1"
      " -keyout '" +
      made.key.string() + "' -out '" + made.certificate.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
  return made;
}

PythonPeer::PythonPeer(const std::string& script, std::vector<std::string> arguments,
                       const std::filesystem::path& folder) {
  static int counter = 0;
  // The counter gives each peer of the process its own ready file, so a second peer in the same
  // folder cannot take the first one's file for its own.
  const std::filesystem::path ready = folder / ("ready-" + std::to_string(++counter));
  std::vector<std::string> words = {"/usr/bin/python3", std::string(TOLVANE_SOURCE_DIR) + "/tests/messaging/" + script,
                                    "--ready", ready.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must be complete by now: a later insert could
  // move them.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + script);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(ready)) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      throw std::runtime_error(script + " ended before it listened");
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(script + " did not start listening");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream(ready) >> m_port;
}

PythonPeer::~PythonPeer() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  // SIGTERM gets 100 polls of 20 ms, about two seconds, before SIGKILL. Either way waitpid reaps
  // the child, so no zombie is left.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
}

std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  // A file that does not exist yet reads as no lines, so a test can poll before the first record
  // is written.
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// m_previous is the last member, so the mutex and the message list already exist when setUi is
// given this object.
SerialUi::SerialUi() : m_previous(setUi(this)) {}

SerialUi::~SerialUi() { setUi(m_previous); }

void SerialUi::openUrl(const std::string& url) { ADD_FAILURE() << "opened " << url; }

void SerialUi::showMessage(MessageKind, const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_messages.push_back(text);
}

bool SerialUi::askYesNo(const std::string&, const std::string&) { return false; }

void SerialUi::runOnWindowThread(const std::function<void()>& work) {
  // The mutex is recursive because work may call showMessage, which locks it again on the same
  // thread.
  std::lock_guard lock(m_mutex);
  work();
}

std::vector<std::string> SerialUi::messages() const {
  std::lock_guard lock(m_mutex);
  return m_messages;
}

// The callbacks hold a pointer to this record, so it must outlive whatever calls them.
messaging::SendCallbacks SendRecord::callbacks() {
  messaging::SendCallbacks callbacks;
  callbacks.appendLog = [this](const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
  };
  callbacks.stepProgress = [this] {
    std::lock_guard lock(m_mutex);
    ++m_steps;
  };
  callbacks.allWorkersEnded = [this] {
    std::lock_guard lock(m_mutex);
    m_allEnded = true;
    m_ended.notify_all();
  };
  return callbacks;
}

bool SendRecord::waitUntilEnded(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  return m_ended.wait_for(lock, timeout, [this] { return m_allEnded; });
}

std::vector<std::string> SendRecord::lines() const {
  static const std::regex kStamp(R"(^\d\d/\d\d/\d\d - \d\d:\d\d:\d\d\.\d\d\d )");
  std::lock_guard lock(m_mutex);
  std::vector<std::string> texts;
  for (const auto& line : m_lines) {
    EXPECT_TRUE(std::regex_search(line, kStamp)) << line;
    // The stamp is 24 characters: 8 for the date, 3 for the dash and its spaces, 12 for the time
    // and 1 trailing space.
    texts.push_back(line.size() > 24 ? line.substr(24) : line);
  }
  return texts;
}

int SendRecord::progressSteps() const {
  std::lock_guard lock(m_mutex);
  return m_steps;
}

}  // namespace tolvane::test
