/*
 * Runs the helper processes that the sync tests work with: a Python proxy that stalls, and
 * vdirsyncer on a folder of cards. Both are started by spawn and waited for by finish, which
 * limits the wait. The proxy reports through files, one that gives its port once it is ready and
 * one that exists once it has stalled. The folder device writes its configuration and runs
 * discovery when constructed; after that, card edits touch only local files until sync() carries
 * them over.
 */
#include "sync_peers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace tolvane::test {
namespace {

constexpr const char* kVdirsyncer = "/usr/bin/vdirsyncer";

// No shell is involved, so words[0] has to be a full path and the other words arrive unsplit. The
// words are taken by value because argv points into their buffers. The caller has to wait for the
// returned pid.
pid_t spawn(std::vector<std::string> words, const std::string& output = {}) {
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Sharing one open file gives both streams one offset, so their lines follow each other
    // instead of overwriting.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so the result is compared with 0 and errno is not
  // read.
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + words[0]);
  return pid;
}

// Waits for the process at most `limit`, then ends it; its exit status, or -1.
int finish(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends and no zombie stays behind.
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A process ended by a signal has no exit status and gives -1, as one that ran out of time does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

StallingProxy::StallingProxy(const std::filesystem::path& folder, int targetPort, int cards)
    : m_stalled(folder / "stalling-proxy-stalled") {
  std::filesystem::create_directories(folder);
  const std::filesystem::path ready = folder / "stalling-proxy-ready";
  m_pid = spawn({"/usr/bin/python3", std::string(TOLVANE_SOURCE_DIR) + "/tests/sync/stalling_proxy.py", "--ready",
                 ready.string(), "--target", std::to_string(targetPort), "--cards", std::to_string(cards), "--stalled",
                 m_stalled.string()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A ready file left by an earlier proxy would end this wait at once, so each proxy needs a
  // folder of its own.
  while (!std::filesystem::exists(ready)) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the stalling proxy did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream(ready) >> m_port;
}

StallingProxy::~StallingProxy() {
  ::kill(m_pid, SIGTERM);
  if (finish(m_pid, std::chrono::seconds(5)) == -1) waitpid(m_pid, nullptr, WNOHANG);
}

std::string StallingProxy::url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

bool StallingProxy::stalled() const { return std::filesystem::exists(m_stalled); }

bool FolderDevice::available() { return ::access(kVdirsyncer, X_OK) == 0; }

FolderDevice::FolderDevice(const std::filesystem::path& folder, const std::string& collectionUrl)
    : m_folder(folder), m_cards(folder / "cards") {
  std::filesystem::create_directories(m_cards);
  std::filesystem::create_directories(folder / "status");
  std::ofstream config(folder / "config");
  // Storage a is the folder, so a card changed on both sides keeps the device's version. With
  // collections set to null, the pair joins the folder and the address book at the URL directly
  // instead of looking for collections beneath them.
  config << "[general]\nstatus_path = \"" << (folder / "status").string() << "/\"\n\n"
         << "[pair phone]\na = \"phone_folder\"\nb = \"phone_server\"\ncollections = null\n"
         << "conflict_resolution = \"a wins\"\n\n"
         << "[storage phone_folder]\ntype = \"filesystem\"\npath = \"" << m_cards.string()
         << "/\"\nfileext = \".vcf\"\n\n"
         << "[storage phone_server]\ntype = \"carddav\"\nurl = \"" << collectionUrl
         << "\"\nusername = \"anna\"\npassword = \"secret\"\n";
  config.close();
  // vdirsyncer refuses to sync a pair it has not discovered, so this comes before the first sync()
  // and needs the server to be running.
  run("discover");
}

void FolderDevice::run(const std::string& command) const {
  const std::filesystem::path output = m_folder / "vdirsyncer.log";
  const pid_t pid = spawn({kVdirsyncer, "-c", (m_folder / "config").string(), command}, output.string());
  // A timeout or a death by signal arrives as -1 and throws as well, with the log in the message.
  if (finish(pid, std::chrono::seconds(120)) != 0) {
    throw std::runtime_error("vdirsyncer " + command + " failed:\n" + readAll(output));
  }
}

void FolderDevice::sync() const { run("sync"); }

// Searches the text of the files, since a card that came from the server need not lie in a file
// named after its UID.
std::optional<std::filesystem::path> FolderDevice::fileOf(const std::string& uid) const {
  const std::string line = "UID:" + uid;
  for (const auto& entry : std::filesystem::directory_iterator(m_cards)) {
    const std::string text = readAll(entry.path());
    const std::size_t at = text.find(line);
    // The UID has to end its line or the text: a search for card-1 must not stop at UID:card-10,
    // where the next character is 0.
    if (at != std::string::npos &&
        (at + line.size() == text.size() || text[at + line.size()] == '\r' || text[at + line.size()] == '\n')) {
      return entry.path();
    }
  }
  return std::nullopt;
}

std::optional<std::string> FolderDevice::card(const std::string& uid) const {
  if (std::optional<std::filesystem::path> file = fileOf(uid)) return readAll(*file);
  return std::nullopt;
}

void FolderDevice::putCard(const std::string& uid, const std::string& text) const {
  // A card already in the folder is rewritten in its own file, whatever that is called, so a
  // second file with the same UID does not appear beside it.
  const std::filesystem::path file = fileOf(uid).value_or(m_cards / (uid + ".vcf"));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void FolderDevice::removeCard(const std::string& uid) const {
  if (std::optional<std::filesystem::path> file = fileOf(uid)) std::filesystem::remove(*file);
}

std::size_t FolderDevice::cardCount() const {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_cards)) count += entry.path().extension() == ".vcf";
  return count;
}

}  // namespace tolvane::test
