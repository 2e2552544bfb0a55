// The main window's line about a send the program stopped during.
#include "gui/interrupted_send_bar.h"
#include "gui/main_window.h"

namespace tolvane {

QWidget* MainWindow::buildInterruptedSendBar() {
  m_interruptedSendBar = new InterruptedSendBar(this);
  connect(m_interruptedSendBar, &InterruptedSendBar::resumeAsked, this, [this](std::int32_t sendId) {
    if (m_links.resumeSend) m_links.resumeSend(sendId);
  });
  return m_interruptedSendBar;
}

void MainWindow::showInterruptedSend() { m_interruptedSendBar->showInterrupted(m_session.store().database()); }

}  // namespace tolvane
