/*
 * Puts the core's messages and questions on standard error and runs window-thread work on the
 * application's thread. Constructing a TerminalUi installs it and destroying it puts the previous
 * interface back, so nested ones must end in reverse order. A mutex keeps texts told from several
 * threads from mixing.
 */
#include "cli/terminal_ui.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>

namespace tolvane::cli {

void tellError(const std::string& text) {
  std::fprintf(stderr, "tolvane-cli: %s\n", text.c_str());
  std::fflush(stderr);
}

void tellError(const SettingsFileError& error) {
  if (error.systemText().empty()) {
    tellError(error.what());
    return;
  }
  std::string text = error.what();
  text += ": ";
  text += error.systemText();
  tellError(text);
}

TerminalUi::TerminalUi() : m_previous(setUi(this)) {}

TerminalUi::~TerminalUi() { setUi(m_previous); }

void TerminalUi::showMessage(MessageKind, const std::string& text) {
  const std::lock_guard lock(m_mutex);
  ++m_told;
  tellError(text);
}

bool TerminalUi::askYesNo(const std::string&, const std::string& text) {
  const std::lock_guard lock(m_mutex);
  ++m_told;
  tellError(text + "\n(tolvane-cli does not ask: answered No)");
  return false;
}

void TerminalUi::runOnWindowThread(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call to the current thread would deadlock, so the work runs directly.
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  // Blocks until the work has run, which is why capturing it by reference holds.
  QMetaObject::invokeMethod(
      app, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void TerminalUi::openUrl(const std::string&) {}

}  // namespace tolvane::cli
