/*
 * Reads one secret line from the terminal or from a descriptor. For the terminal it opens the
 * controlling terminal directly, shows the prompt and turns echo off, with signal handlers that
 * put the settings back if the program is ended while the user types. The settings the handler
 * needs are kept in globals, as a signal handler receives no object.
 */
#include "cli/password_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "cli/exit_codes.h"
#include "common/secure.h"

namespace tolvane::cli {
namespace {

// The terminal as it was before echo was turned off, for a signal that ends
// the program while the password is typed (Ctrl+C): the shell must not be
// left without echo.
int g_quietTerminal = -1;
termios g_savedTerminal{};

// Putting the default action back and raising the signal again lets the process end by that
// signal, so the shell sees the true cause, not an ordinary exit.
extern "C" void restoreEchoAndEnd(int signal) {
  if (g_quietTerminal >= 0) ::tcsetattr(g_quietTerminal, TCSAFLUSH, &g_savedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Echo is off for as long as this lives, and back as it was afterwards.
class EchoOff {
public:
  explicit EchoOff(int fd) : m_fd(fd) {
    // Not a terminal, or its settings cannot be read: no handler is installed and m_active stays
    // false, so the destructor has no settings or handlers to put back.
    if (::tcgetattr(fd, &m_saved) != 0) return;
    // The globals are filled before the handlers are installed, and the handlers before echo goes
    // off, so a signal at no point finds echo off without settings to restore.
    g_savedTerminal = m_saved;
    g_quietTerminal = fd;
    for (const int signal : kEndingSignals) m_previous.push_back(std::signal(signal, restoreEchoAndEnd));
    termios quiet = m_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the line end, so the cursor moves to a new line after Enter although the
    // typed characters stay hidden.
    quiet.c_lflag |= ECHONL;
    m_active = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (m_active) ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    // m_previous was filled in the order of kEndingSignals, so equal indexes belong together.
    for (std::size_t i = 0; i < m_previous.size(); ++i) std::signal(kEndingSignals[i], m_previous[i]);
    g_quietTerminal = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

private:
  int m_fd;
  termios m_saved{};
  bool m_active = false;
  std::vector<void (*)(int)> m_previous;
};

// A write may take just part of the text or be interrupted, so it goes on from where it stopped.
// Other errors end it quietly.
void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace

PasswordSource::PasswordSource(Origin origin, int fd) : m_origin(origin), m_fd(fd) {}

// Byte by byte, so that nothing past the line is taken from a shared input.
std::optional<std::string> PasswordSource::readLine(int fd) {
  std::string line;
  bool any = false;
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      wipe(line);
      throw CommandFailure("The password cannot be read: " + std::string(std::strerror(errno)));
    }
    if (got == 0) break;
    any = true;
    if (byte == '\n') break;
    line.push_back(byte);
    wipe(&byte, 1);
  }
  // End of input before a single byte means there is no line. An empty line is different and gives
  // an empty string, and a last line without a line end still counts: "abc" then end of input
  // gives "abc".
  if (!any) return std::nullopt;
  // Drops the carriage return of a file with Windows line ends: "abc\r\n" gives "abc".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string PasswordSource::readFromTerminal(const std::string& prompt) {
  // /dev/tty is the terminal itself, so the prompt works even when standard input or output is
  // redirected.
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) {
    throw CommandFailure(
        "There is no terminal to read the password from; give it with --password-stdin or "
        "--password-fd N");
  }
  std::optional<std::string> line;
  {
    writeAll(tty, prompt);
    const EchoOff quiet(tty);
    try {
      line = readLine(tty);
    } catch (...) {
      ::close(tty);
      throw;
    }
  }
  ::close(tty);
  if (!line) throw CommandFailure("No password was typed");
  return std::move(*line);
}

std::string PasswordSource::readSecret(const std::string& prompt) {
  if (m_origin == Origin::Terminal) return readFromTerminal(prompt);
  std::optional<std::string> line = readLine(m_fd);
  if (!line) {
    throw CommandFailure(m_origin == Origin::StandardInput
                             ? "Standard input ended before the password line"
                             : "File descriptor " + std::to_string(m_fd) + " ended before the password line");
  }
  return std::move(*line);
}

}  // namespace tolvane::cli
