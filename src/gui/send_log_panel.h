#pragma once

#include <QGroupBox>
#include <chrono>
#include <cstddef>
#include <string>

class QBoxLayout;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tolvane {

// The send-message window's log, shared by its channels: the workers'
// time-stamped lines, the progress of the running send (with its expected end
// when it keeps a pace) and the button that saves the log.
class SendLogPanel final : public QGroupBox {
  Q_OBJECT

public:
  explicit SendLogPanel(QWidget* parent = nullptr);

  // A new send of `jobCount` jobs at `messagesPerMinute` (0: no pace) starts: the log is emptied.
  void startSend(std::size_t jobCount, int messagesPerMinute);
  void appendLine(const std::string& line);
  void stepProgress();
  void resetProgress();
  void clear();
  void setSaveEnabled(bool enabled);
  // Asks for a file and writes every line into it, each ending in CR LF.
  void saveLog();
  // The row under the log, for the window's own buttons after the save button.
  QBoxLayout* buttonRow() const { return m_buttonRow; }

private:
  void showExpectedEnd(std::chrono::milliseconds left);

  // The pace of the send shown, in messages a minute (0: none).
  int m_sendPace = 0;
  QPlainTextEdit* m_logEdit = nullptr;
  QProgressBar* m_progressBar = nullptr;
  QPushButton* m_saveLogButton = nullptr;
  QBoxLayout* m_buttonRow = nullptr;
};

}  // namespace tolvane
