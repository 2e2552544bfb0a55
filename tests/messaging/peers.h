#pragma once

// Real peers for the messaging tests: Python servers started on loopback,
// test certificates made at run time, and a stand-in for the window thread.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/user_interface.h"
#include "messaging/bulk_send.h"

namespace tolvane::test {

// A fresh temporary folder, removed with this object.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

// A self-signed certificate for localhost, www.localhost and 127.0.0.1; its
// own file serves as the certificate authority to trust.
struct TestCertificate {
  std::filesystem::path certificate;
  std::filesystem::path key;
};
TestCertificate makeTestCertificate(const std::filesystem::path& folder, const std::string& name);

// A script of tests/messaging run by /usr/bin/python3, which writes the port
// it listens on to a ready file. Killed and reaped with this object.
class PythonPeer {
public:
  PythonPeer(const std::string& script, std::vector<std::string> arguments, const std::filesystem::path& folder);
  ~PythonPeer();
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  int port() const { return m_port; }

private:
  pid_t m_pid = -1;
  int m_port = 0;
};

// The records the peers append to their output file, one JSON object a line.
std::vector<std::string> readLines(const std::filesystem::path& file);

// Runs window-thread work one call at a time, as a window thread would, on
// the calling thread; records messages.
class SerialUi final : public UserInterface {
public:
  SerialUi();
  ~SerialUi() override;
  SerialUi(const SerialUi&) = delete;
  SerialUi& operator=(const SerialUi&) = delete;

  void showMessage(MessageKind kind, const std::string& text) override;
  bool askYesNo(const std::string& title, const std::string& text) override;
  void runOnWindowThread(const std::function<void()>& work) override;
  // The engine opens no web pages.
  void openUrl(const std::string& url) override;

  std::vector<std::string> messages() const;

private:
  mutable std::recursive_mutex m_mutex;
  std::vector<std::string> m_messages;
  UserInterface* m_previous;
};

// What a send reported, as the window would have shown it.
class SendRecord {
public:
  messaging::SendCallbacks callbacks();

  // Waits until every worker has ended; false after `timeout`.
  bool waitUntilEnded(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The log lines without their time stamps (each checked to have one).
  std::vector<std::string> lines() const;
  int progressSteps() const;

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_allEnded = false;
  std::vector<std::string> m_lines;
  int m_steps = 0;
};

// Reports handed to an owner that serves none of them while it destroys the
// send, as a window thread busy in its own work does; it drops what comes
// after it has gone.
class SilentOwner {
public:
  void post(std::function<void()> report) {
    std::lock_guard lock(m_mutex);
    if (!m_gone) m_queued.push_back(std::move(report));
  }
  void leave() {
    std::lock_guard lock(m_mutex);
    m_gone = true;
  }
  std::vector<std::function<void()>> take() {
    std::lock_guard lock(m_mutex);
    return std::move(m_queued);
  }

private:
  std::mutex m_mutex;
  bool m_gone = false;
  std::vector<std::function<void()>> m_queued;
};

}  // namespace tolvane::test
