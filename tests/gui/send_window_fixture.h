// The send-message window on the real engine, against loopback SMTP and HTTPS
// peers, driven headless: what the tests of every channel share.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_join.h"
#include "gui/main_window_fixture.h"
#include "gui/qt_ui.h"
#include "gui/send_message_window.h"
#include "messaging/peers.h"

namespace tolvane::test {

using namespace std::chrono_literals;

// Records messages and answers questions like RecordingUi, but serves the
// workers' hand-overs on the window thread, as the program does.
class WindowThreadUi final : public UserInterface {
public:
  // Keeps whatever setUi hands back, so the destructor can reinstall it. Copying is deleted
  // because a second object's destructor would call setUi again with the same pointer.
  WindowThreadUi() : m_previous(setUi(this)) {}
  ~WindowThreadUi() override { setUi(m_previous); }
  WindowThreadUi(const WindowThreadUi&) = delete;
  WindowThreadUi& operator=(const WindowThreadUi&) = delete;

  void showMessage(MessageKind, const std::string& text) override { messages.push_back(text); }
  bool askYesNo(const std::string& title, const std::string& text) override {
    questions.push_back(title + ": " + text);
    // With no answer queued, the reply is no. With answers holding one true, the first question
    // gets yes and a second gets no; both are recorded in questions.
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void runOnWindowThread(const std::function<void()>& work) override { runOnQtWindowThread(work); }
  void openUrl(const std::string&) override {}

  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;

private:
  UserInterface* m_previous;
};

// The end-of-send message: its first line, the counts, where to read more.
inline std::string endText(const char* first, const std::string& counts) {
  return std::string(first) + "\n" + counts + "\n" + kSendDetailsLine;
}
inline std::string doneText(const std::string& counts) {
  return endText("Your bulk mail request has been done.", counts);
}

class SendMessageWindowTest : public MainWindowTest {
protected:
  static void SetUpTestSuite() {
    // One folder and one certificate serve the whole suite. The folder has to exist first, because
    // the certificate is written into it.
    s_peers = new TempFolder;
    s_certificate = makeTestCertificate(s_peers->path(), "peer");
  }
  static void TearDownTestSuite() {
    delete s_peers;
    // Derived suites share this static, so each one's set-up installs a new folder here.
    s_peers = nullptr;
  }

  SendMessageWindowTest() {
    start();
    Settings& settings = session->settings();
    // The SMTP port and the SMS provider are left out here: startSmtp and startSms fill them in
    // once a peer is running and its port is known.
    settings.smtpHost = "127.0.0.1";
    settings.senderName = "Zoë Sender";
    settings.senderEmail = "zoe@example.org";
    settings.smsSenderTelephone = "+100";
    settings.smsUserName = "user";
    settings.smsPassword = "secret";
    settings.smsCost = 0.056;
    // The window is given the same certificate file that startSms passes to its peer.
    window = std::make_unique<SendMessageWindow>(
        *session, messaging::NetworkOptions{s_certificate.certificate.string(), 5000ms, 5000ms, 5000ms});
  }
  ~SendMessageWindowTest() override {
    for (const messaging::SendKind kind : {messaging::SendKind::Email, messaging::SendKind::Sms}) {
      // The idle check matters: the same call also starts a send, so it may be made only for a
      // kind that is still busy.
      if (window && !window->idle(kind)) window->sendOrAbort(kind);
    }
    if (window) {
      // Pumps events until both kinds are idle, for at most 30 seconds, since workers hand over
      // their work to this thread.
      waitFor([this] {
        return window->state(messaging::SendKind::Email) == SendMessageWindow::SendState::Idle &&
               window->state(messaging::SendKind::Sms) == SendMessageWindow::SendState::Idle;
      });
    }
    // Resetting here destroys the window while the peer, ui and the base fixture's session still
    // exist. Left to member order, m_server would go first, being declared after window.
    window.reset();
  }

  void startSmtp(std::vector<std::string> arguments = {}) {
    // Each start takes a new number, so received() counts only the latest peer's records. Starting
    // SMTP and then SMS as the first two peers gives smtp-1.jsonl and sms-2.jsonl.
    m_out = s_peers->path() / ("smtp-" + std::to_string(++s_servers) + ".jsonl");
    arguments.insert(arguments.end(), {"--out", m_out.string()});
    m_server = std::make_unique<PythonPeer>("smtp_server.py", arguments, s_peers->path());
    session->settings().smtpPort = m_server->port();
  }
  // `answers`: the peer's JSON answers by number; every number is accepted without.
  void startSms(const std::string& answers = {}) {
    m_out = s_peers->path() / ("sms-" + std::to_string(++s_servers) + ".jsonl");
    std::vector<std::string> arguments{
        "--out", m_out.string(), "--cert", s_certificate.certificate.string(), "--key", s_certificate.key.string()};
    if (!answers.empty()) {
      const auto file = s_peers->path() / ("answers-" + std::to_string(s_servers) + ".json");
      std::ofstream(file) << answers;
      arguments.insert(arguments.end(), {"--answers", file.string()});
    }
    m_server = std::make_unique<PythonPeer>("sms_server.py", arguments, s_peers->path());
    session->settings().smsProvider = "localhost:" + std::to_string(m_server->port());
  }
  // Messages or requests the peer took; its connection records do not count.
  std::size_t received() const {
    // No output file yet means nothing has been received, so this can be polled from the moment a
    // peer starts.
    if (!std::filesystem::exists(m_out)) return 0;
    const auto lines = readLines(m_out);
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      // The match is on raw text, including the single space after the colon, which is how
      // Python's json.dumps writes by default.
      return line.find("\"event\": \"connect\"") == std::string::npos;
    }));
  }

  std::int32_t addPerson(const std::string& name, const std::string& email, const std::string& cellphone) {
    // Value-initialised, so the fields not set below stay empty.
    ContactTexts texts{};
    texts[static_cast<std::size_t>(ContactField::Name)] = name;
    texts[static_cast<std::size_t>(ContactField::Surname)] = "S" + name;
    texts[static_cast<std::size_t>(ContactField::Nickname)] = "n" + name;
    texts[static_cast<std::size_t>(ContactField::Email)] = email;
    texts[static_cast<std::size_t>(ContactField::MobileTelephone)] = cellphone;
    // The category lookup is dereferenced unchecked, so the store must already hold "General".
    return store().addContact(texts, {*store().categoryByName("General")});
  }
  // Contacts with an address each, listed and shown in the window.
  void showWithEmails(int count) {
    std::vector<std::int32_t> ids;
    for (int i = 1; i <= count; ++i) {
      const std::string number = std::to_string(i);
      ids.push_back(addPerson(joinText("P", number), joinText("p", number, "@example.org"), ""));
    }
    window->fillLists(ids);
    window->show();
    activate(*window);
    control<QLineEdit>("emailSubjectEdit")->setText("News");
    control<QPlainTextEdit>("emailMessageEdit")->setPlainText("Hello");
  }

  static bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any event is processed, so one that already holds returns at
    // once. Sleeping alone would not do: work handed to the window thread runs only while events
    // are processed.
    while (!condition()) {
      if (timer.elapsed() > milliseconds) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    return true;
  }
  bool waitForMessage() {
    // A message recorded earlier also satisfies this, so clear ui.messages before waiting for a
    // further one.
    return waitFor([this] { return !ui.messages.empty(); });
  }

  template <typename T>
  T* control(const char* name) const {
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    // A wrong name or type fails the test without stopping it, and null is returned to the caller.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QPushButton* button(const char* name) const { return control<QPushButton>(name); }

  // The log's lines without their time stamps.
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::istringstream text(control<QPlainTextEdit>("logEdit")->toPlainText().toStdString());
    for (std::string line; std::getline(text, line);) {
      // A line must be longer than its 24-character stamp. One of 30 characters yields its last 6;
      // one of 24 or fewer fails the test and is left out.
      EXPECT_GT(line.size(), 24u) << line;
      if (line.size() > 24) lines.push_back(line.substr(24));
    }
    return lines;
  }
  std::size_t countLines(const std::string& piece) const {
    std::size_t n = 0;
    // Counts lines, not occurrences: a line holding the piece twice adds one.
    for (const std::string& line : logLines()) n += line.find(piece) != std::string::npos ? 1 : 0;
    return n;
  }

  static inline TempFolder* s_peers = nullptr;
  static inline TestCertificate s_certificate;
  // Never reset, so file names stay distinct across the tests of a run.
  static inline int s_servers = 0;

  // Constructed before the fixture's constructor body, so it is already installed when start()
  // runs and the window is created.
  WindowThreadUi ui;
  std::unique_ptr<SendMessageWindow> window;
  std::filesystem::path m_out;
  std::unique_ptr<PythonPeer> m_server;
};

}  // namespace tolvane::test
