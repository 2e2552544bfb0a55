#pragma once

#include <optional>
#include <string>

namespace tolvane::cli {

// Where the program password, and any other secret a command needs, is read
// from: the terminal without echo, standard input, or an open file
// descriptor; one line each, never the command line or the environment.
class PasswordSource {
public:
  enum class Origin { Terminal, StandardInput, FileDescriptor };

  PasswordSource(Origin origin, int fd);
  PasswordSource(const PasswordSource&) = delete;
  PasswordSource& operator=(const PasswordSource&) = delete;

  Origin origin() const { return m_origin; }
  bool fromTerminal() const { return m_origin == Origin::Terminal; }

  // The next line without its line end; `prompt` is shown only on a
  // terminal. Throws CommandFailure when there is no line to read.
  std::string readSecret(const std::string& prompt);

private:
  std::optional<std::string> readLine(int fd);
  std::string readFromTerminal(const std::string& prompt);

  Origin m_origin;
  int m_fd;
};

}  // namespace tolvane::cli
