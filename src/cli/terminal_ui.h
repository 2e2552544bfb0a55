#pragma once

#include <atomic>
#include <mutex>

#include "common/user_interface.h"
#include "settings/settings_store.h"

namespace tolvane::cli {

// What the core shows or asks, on a terminal: messages go to standard error,
// questions are told and answered No (a script cannot answer), and work meant
// for the window thread runs on the main thread, which serves it in its event
// loop while a send runs.
class TerminalUi final : public UserInterface {
public:
  TerminalUi();
  ~TerminalUi() override;
  TerminalUi(const TerminalUi&) = delete;
  TerminalUi& operator=(const TerminalUi&) = delete;

  void showMessage(MessageKind kind, const std::string& text) override;
  bool askYesNo(const std::string& title, const std::string& text) override;
  void runOnWindowThread(const std::function<void()>& work) override;
  void openUrl(const std::string& url) override;

  // How many messages and questions the core has told so far: an operation
  // that reports a refusal only by telling it has failed when this grew.
  int toldCount() const { return m_told.load(); }

private:
  std::mutex m_mutex;
  std::atomic<int> m_told{0};
  UserInterface* m_previous;
};

// One line on standard error, prefixed with the program's name.
void tellError(const std::string& text);
// The settings file's error, with the system's own text after a failed read or write.
void tellError(const SettingsFileError& error);

}  // namespace tolvane::cli
