// Bulk email of 400 messages, one per contact, to a local SMTP server that
// takes about 20 ms to accept each message. Measures 8 workers against 1,
// and 1 worker against a bare libcurl loop sending the same messages in the
// same run; then 1,000 messages over STARTTLS and login to a server without
// delay, 2 workers each keeping its connection against a connection per
// message. Then 500 messages with the send recorded in a store as it goes:
// one worker against a bare libcurl loop over one connection, to a server
// without delay (goal: at most 2x), and eight workers against eight bare
// connections, to a server that takes 50 ms per message (goal: at most
// 1.2x). Prints one line per measure, ending in the ratio of the two.

#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "messaging/mail_text.h"
#include "messaging/message_sends.h"
#include "messaging/recorded_jobs.h"
#include "messaging/send_records.h"
#include "store/database.h"

// Each timed run sends through one function against the port of an SmtpPeer, leaves its count of
// accepted emails in main's `accepted`, and must pass check() before its time goes into a printed
// ratio. The engine runs hand over callbacks and block on a condition variable until
// allWorkersEnded has been called, while the bare runs block inside libcurl or in joining their
// threads. Both kinds send the same subject and body to the same numbered addresses, so what
// differs is the sending code. Server processes and the recorded store belong to objects in main,
// whose destructors stop the processes and delete the folders.
extern char** environ;

namespace {

using namespace tolvane::messaging;
using tolvane::SmtpSecurity;

// The default count of addresses(), bareMessages(), check() and sendWithEngine().
// sendWithBareCurl() loops to this number directly, so the vector given to it needs at least this
// many messages.
constexpr int kEmails = 400;
// One worker waits at least 400 x 20 ms = 8 s at the server, and 8 workers with 50 messages each
// about 1 s, so the ideal ratio of the first measure is near 0.13.
constexpr int kServerDelayMs = 20;
constexpr int kTlsEmails = 1000;
constexpr int kRecordedEmails = 500;
// 500 messages at 50 ms make 25 s of waiting in a row, or about 3.1 s spread over eight
// connections.
constexpr int kSlowServerDelayMs = 50;

// Marked noreturn because callers go straight on to use what they have just tested, such as the
// folder from mkdtemp.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// The test suite's SMTP peer, started on a free loopback port.
class SmtpPeer {
public:
  // With `tls`, a certificate made for the run, STARTTLS required and a login.
  explicit SmtpPeer(bool tls = false, int delayMs = kServerDelayMs) {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-messaging-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary folder");
    m_folder = pattern;
    // The folder is new, so this file can't exist until the server writes it; its appearance is
    // the start signal and its content the port.
    const std::string ready = (m_folder / "ready").string();
    std::vector<std::string> words = {
        "/usr/bin/python3", std::string(TOLVANE_SOURCE_DIR) + "/tests/messaging/smtp_server.py", "--ready", ready};
    // The TLS server gets no delay option, so `delayMs` has no effect when `tls` is true.
    if (tls) {
      m_certificate = (m_folder / "cert.pem").string();
      const std::string key = (m_folder / "key.pem").string();
      const std::string command =
          "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
          " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
          key + "' -out '" + m_certificate + "' >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) fail("openssl could not make a certificate");
      // The login must match the one sendWithEngine() puts in its account when it is given a
      // certificate.
      words.insert(words.end(), {"--tls", m_certificate, key, "--auth", "bench", "bench-password"});
    } else {
      words.insert(words.end(), {"--delay-ms", std::to_string(delayMs)});
    }
    // The pointers lead into the strings of `words`, so `words` must not change between here and
    // the spawn. The null pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number instead of setting errno, and doesn't search PATH, hence
    // the full path of the interpreter. A script that fails after this point shows up only as a
    // ready file that never comes.
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) fail("cannot start the server");
    // Waits at most 1500 x 20 ms = 30 s, and goes on as soon as the file is there.
    for (int i = 0; i < 1500 && !std::filesystem::exists(ready); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A missing file, an empty one and one without a number all fail this one extraction, so the
    // timeout of the loop above needs no test of its own.
    if (!(std::ifstream(ready) >> m_port)) fail("the SMTP server did not start (is python3-aiosmtpd installed?)");
  }
  // The order matters: the process is told to stop, then waited for, which also keeps it from
  // staying a zombie, and only then does its folder go.
  ~SmtpPeer() {
    ::kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    // With an error_code, remove_all reports a failed removal there instead of throwing out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  // A copy would signal the same process and remove the same folder a second time.
  SmtpPeer(const SmtpPeer&) = delete;
  SmtpPeer& operator=(const SmtpPeer&) = delete;
  int port() const { return m_port; }
  // Empty for a server without TLS, which sendWithEngine() takes as the choice of a plain
  // connection without login.
  const std::string& certificate() const { return m_certificate; }

private:
  std::filesystem::path m_folder;
  std::string m_certificate;
  pid_t m_pid = -1;
  int m_port = 0;
};

std::vector<std::string> addresses(int count = kEmails) {
  std::vector<std::string> list;
  for (int i = 0; i < count; ++i) list.push_back("contact" + std::to_string(i) + "@example.org");
  return list;
}

// The work returns nothing, so callers pass the accepted count out through a captured variable.
// The steady clock isn't moved when the system time is set.
double milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Our engine: one bulk send with `workers` workers; returns the emails accepted.
// With a certificate, over STARTTLS with a login, `reuse` choosing whether a
// worker keeps its connection.
int sendWithEngine(int port, int workers, const std::string& certificate = {}, bool reuse = true,
                   int emails = kEmails) {
  // These locals, and the census below, are declared before `send` and so destroyed after it; the
  // callbacks hold references to them.
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int accepted = 0;
  SendCallbacks callbacks;
  // Acceptance is counted from the text of the log lines. If that wording changes, the count stays
  // at 0 and check() ends the run.
  callbacks.appendLog = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    if (line.find("Result : true") != std::string::npos) ++accepted;
  };
  // Notifying while the mutex is held keeps the waiting thread from returning, and destroying
  // `ended`, before notify_all is done.
  callbacks.allWorkersEnded = [&] {
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
  };
  WorkerCensus census;
  NetworkOptions options;
  options.caFile = certificate;
  options.reuseConnections = reuse;
  EmailSend send(census, callbacks, options);
  SmtpAccount account{"127.0.0.1", port, "", "", "Bench Sender", "bench@example.org", SmtpSecurity::None};
  if (!certificate.empty())
    account = {"127.0.0.1",           port, "bench", "bench-password", "Bench Sender", "bench@example.org",
               SmtpSecurity::StartTls};
  EmailContent content{"Monthly news", "Hello,\r\nthis is the news of the month.\r\n", "", false};
  // With no worker started there is no end to wait for; the 0 makes check() stop the benchmark.
  if (send.start(account, content, addresses(emails), workers).started == 0) return 0;
  std::unique_lock lock(mutex);
  // The predicate covers workers that end before this wait begins, as well as spurious wakeups.
  ended.wait(lock, [&] { return done; });
  return accepted;
}

// Only a view of what is still to be sent: the message itself must stay alive and unchanged until
// curl_easy_perform returns.
struct Upload {
  std::string_view rest;
};

// Called by libcurl until it returns 0, which ends the mail. With a 500-byte message and a larger
// buffer, the first call copies 500 bytes and empties the view, and the second returns 0.
size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
  auto& upload = *static_cast<Upload*>(user);
  const size_t n = std::min(size * count, upload.rest.size());
  std::copy_n(upload.rest.data(), n, buffer);
  upload.rest.remove_prefix(n);
  return n;
}

// The baseline: the plainest libcurl loop, one session per message, with the
// messages built beforehand.
int sendWithBareCurl(int port, const std::vector<std::string>& messages) {
  int accepted = 0;
  const std::string url = "smtp://127.0.0.1:" + std::to_string(port);
  const std::vector<std::string> to = addresses();
  for (int i = 0; i < kEmails; ++i) {
    // A handle made and cleaned up within each round takes its connection with it, so every
    // message pays for connecting and greeting again.
    CURL* curl = curl_easy_init();
    // curl_slist_append copies the string, so the temporary may go, but CURLOPT_MAIL_RCPT keeps
    // only the pointer to the list: it can be freed only after the transfer.
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + to[i] + ">").c_str());
    Upload upload{messages[i]};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<bench@example.org>");
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    if (curl_easy_perform(curl) == CURLE_OK) ++accepted;
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
  }
  return accepted;
}

// The baseline of the recorded sends: `connections` threads, each sending
// its share of the messages over one connection of its own.
int sendOverKeptConnections(int port, const std::vector<std::string>& messages, int connections) {
  const std::string url = "smtp://127.0.0.1:" + std::to_string(port);
  const std::vector<std::string> to = addresses(static_cast<int>(messages.size()));
  std::atomic<int> accepted{0};
  // Threads draw the next unsent index from this counter, so no message is sent twice, and a
  // connection that gets ahead takes more of them instead of idling at the end.
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&] {
      // The handle outlives the loop because libcurl keeps the open connection in it and uses it
      // again for the next transfer to the same host and port.
      CURL* curl = curl_easy_init();
      for (std::size_t i = next++; i < messages.size(); i = next++) {
        curl_slist* rcpt = curl_slist_append(nullptr, ("<" + to[i] + ">").c_str());
        Upload upload{messages[i]};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Keeps libcurl from using signals, for instance for timeouts, which isn't safe with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<bench@example.org>");
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        if (curl_easy_perform(curl) == CURLE_OK) ++accepted;
        curl_slist_free_all(rcpt);
      }
      curl_easy_cleanup(curl);
    });
  }
  // The threads use this function's locals by reference, so they must end before it returns. It
  // also puts the closing of the connections inside the measured time.
  for (auto& thread : threads) thread.join();
  return accepted.load();
}

// A store of its own for the recorded sends, in a scratch folder.
class ScratchStore {
public:
  ScratchStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-messaging-store-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary folder");
    m_folder = pattern;
    m_file = (m_folder / "data.db").string();
    std::ofstream(m_file).close();
    // This connection lasts only for the constructor. Later users open their own from file() and
    // kKey.
    tolvane::Database database;
    database.connect(m_file, kKey);
    ensureSendTables(database);
  }
  ~ScratchStore() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;

  // A new send of `count` recipients, recorded as the program records one.
  RecordedSend recordSendOf(int count) const {
    std::vector<NewRecipient> recipients;
    for (const auto& address : addresses(count)) recipients.push_back({1, address, {}});
    // The same subject and text as in sendWithEngine() and bareMessages(), so that the recorded
    // and the bare runs send like messages.
    RecordedSend send =
        newEmailRecord({"Monthly news", "Hello,\r\nthis is the news of the month.\r\n", "", false}, recipients);
    tolvane::Database database;
    database.connect(m_file, kKey);
    // The id is known only once the record is stored; sendRecorded() needs it to tie the journal
    // to this send.
    send.id = recordSend(database, send);
    return send;
  }
  const std::string& file() const { return m_file; }
  static constexpr const char* kKey = "benchmark key";

private:
  std::filesystem::path m_folder;
  std::string m_file;
};

// Our engine with the send recorded in `store` as it goes, as tolvane-cli
// sends; returns the emails accepted.
int sendRecorded(const ScratchStore& store, int port, int workers) {
  // Runs within the time measured by main, so the recorded figures include writing the record of
  // 500 recipients before the first email. Each call makes a new record, which lets both recorded
  // runs share one store.
  const RecordedSend recorded = store.recordSendOf(kRecordedEmails);
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int accepted = 0;
  SendCallbacks callbacks;
  callbacks.appendLog = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    if (line.find("Result : true") != std::string::npos) ++accepted;
  };
  callbacks.allWorkersEnded = [&] {
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
  };
  WorkerCensus census;
  EmailSend send(census, callbacks);
  // The same positions go to the journal and to the jobs, so that both speak of the same
  // recipients in the same order.
  const std::vector<std::size_t> positions = allPositions(recorded);
  // Set before start(), so that the journal is in place when the first worker begins.
  send.setJournal(
      journalOf(std::make_shared<SendJournal>(store.file(), ScratchStore::kKey), recorded.id, positions, false));
  RecordedEmailJobs jobs = emailJobsOf(recorded, positions);
  const SmtpAccount account{"127.0.0.1", port, "", "", "Bench Sender", "bench@example.org", SmtpSecurity::None};
  if (send.start(account, jobs.content, jobs.addresses, workers, jobs.personal).started == 0) return 0;
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return done; });
  return accepted;
}

// Main calls this outside the timed parts, so the bare figures hold the sending alone and not the
// building of the messages.
std::vector<std::string> bareMessages(int count = kEmails) {
  std::vector<std::string> messages;
  for (const auto& address : addresses(count)) {
    MailMessage message;
    message.senderName = "Bench Sender";
    message.senderAddress = "bench@example.org";
    message.subject = "Monthly news";
    message.body = "Hello,\r\nthis is the news of the month.\r\n";
    message.to = {address};
    message.date = formatMailDate(std::chrono::system_clock::now());
    message.messageId = makeMessageId(message.senderAddress);
    messages.push_back(buildMessage(message));
  }
  return messages;
}

// Asks for the exact number, since a time for fewer emails would flatter the side that lost some.
void check(int accepted, const char* what, int expected = kEmails) {
  if (accepted != expected) fail(std::string(what) + ": only " + std::to_string(accepted) + " emails accepted");
}

}  // namespace

int main() {
  // Done before any thread exists, as libcurl's global setup isn't thread-safe in every build.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const SmtpPeer server;
  const std::vector<std::string> messages = bareMessages();
  int accepted = 0;

  const double eight = milliseconds([&] { accepted = sendWithEngine(server.port(), 8); });
  check(accepted, "8 workers");
  const double one = milliseconds([&] { accepted = sendWithEngine(server.port(), 1); });
  check(accepted, "1 worker");
  const double bare = milliseconds([&] { accepted = sendWithBareCurl(server.port(), messages); });
  check(accepted, "bare libcurl");

  // Below 1 the first side is faster: 1,100 ms against 8,800 ms prints 0.13x.
  std::printf("%d emails, one per contact, 8 workers: %.0f ms vs 1 worker %.0f ms = %.2fx\n", kEmails, eight, one,
              eight / one);
  std::printf("%d emails, one per contact, 1 worker: %.0f ms vs bare libcurl loop %.0f ms = %.2fx\n", kEmails, one,
              bare, one / bare);
  std::fflush(stdout);

  const SmtpPeer tlsServer(true);
  // Both TLS runs differ only in the `reuse` argument, so the ratio shows what a new handshake and
  // login per message cost.
  const double kept =
      milliseconds([&] { accepted = sendWithEngine(tlsServer.port(), 2, tlsServer.certificate(), true, kTlsEmails); });
  check(accepted, "connection kept", kTlsEmails);
  const double each =
      milliseconds([&] { accepted = sendWithEngine(tlsServer.port(), 2, tlsServer.certificate(), false, kTlsEmails); });
  check(accepted, "connection per message", kTlsEmails);
  std::printf(
      "%d emails over STARTTLS and login, 2 workers: each keeping its connection %.0f ms vs a connection per message "
      "%.0f ms = %.2fx\n",
      kTlsEmails, kept, each, kept / each);
  std::fflush(stdout);

  const ScratchStore store;
  const std::vector<std::string> recordedMessages = bareMessages(kRecordedEmails);
  // Without a delay at the server, the client's own work, recording included, makes up much more
  // of the time, so this is the strict test of the overhead.
  const SmtpPeer quickServer(false, 0);
  const double recordedOne = milliseconds([&] { accepted = sendRecorded(store, quickServer.port(), 1); });
  check(accepted, "recorded, 1 worker", kRecordedEmails);
  const double bareOne =
      milliseconds([&] { accepted = sendOverKeptConnections(quickServer.port(), recordedMessages, 1); });
  check(accepted, "bare, one connection", kRecordedEmails);
  std::printf("%d emails recorded as they go, 1 worker: %.0f ms vs bare libcurl over one connection %.0f ms = %.2fx\n",
              kRecordedEmails, recordedOne, bareOne, recordedOne / bareOne);
  std::fflush(stdout);

  const SmtpPeer slowServer(false, kSlowServerDelayMs);
  // The same store again, now written to while eight workers send, which shows whether recording
  // holds them back.
  const double recordedEight = milliseconds([&] { accepted = sendRecorded(store, slowServer.port(), 8); });
  check(accepted, "recorded, 8 workers", kRecordedEmails);
  const double bareEight =
      milliseconds([&] { accepted = sendOverKeptConnections(slowServer.port(), recordedMessages, 8); });
  check(accepted, "bare, eight connections", kRecordedEmails);
  std::printf(
      "%d emails recorded as they go, 8 workers, %d ms a message at the server: %.0f ms vs bare libcurl over eight "
      "connections %.0f ms = %.2fx\n",
      kRecordedEmails, kSlowServerDelayMs, recordedEight, bareEight, recordedEight / bareEight);
  curl_global_cleanup();
  return 0;
}
