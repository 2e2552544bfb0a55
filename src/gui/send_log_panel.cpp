/*
 * Shows the log and progress of a send. startSend() empties the log and sizes the bar to the job
 * count, then each stepProgress() moves it by one. m_sendPace, set at the start, decides whether
 * each step also renews the expected end. resetProgress() leaves the log text in place, so it can
 * still be saved afterwards.
 */
#include "gui/send_log_panel.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "common/atomic_file.h"
#include "gui/channel_page.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"
#include "messaging/send_pace.h"

namespace tolvane {

SendLogPanel::SendLogPanel(QWidget* parent) : QGroupBox(tr("Log"), parent) {
  setObjectName(QStringLiteral("logGroup"));
  m_logEdit = named(new QPlainTextEdit, "logEdit");
  m_logEdit->setReadOnly(true);
  // Long lines wrap and the log grows with the window.
  m_logEdit->setMinimumHeight(110);
  m_progressBar = named(new QProgressBar, "progressBar");
  // Idle is 0 of 1, because a range of 0 to 0 would make the bar show a busy animation.
  m_progressBar->setRange(0, 1);
  m_progressBar->setValue(0);
  m_progressBar->setTextVisible(false);
  m_saveLogButton =
      makeSendWindowButton("saveLogButton", tr("Save"), themedIcon("document-save-as", QStyle::SP_DialogSaveButton));
  m_saveLogButton->setEnabled(false);
  m_buttonRow = new QHBoxLayout;
  m_buttonRow->addWidget(m_progressBar, 1);
  m_buttonRow->addWidget(m_saveLogButton);
  // Installed on the panel, so adding the log and the button row also gives their parentless
  // widgets a parent that deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(m_logEdit);
  layout->addLayout(m_buttonRow);
  connect(m_saveLogButton, &QPushButton::clicked, this, [this] { runGuarded([this] { saveLog(); }); });
}

void SendLogPanel::startSend(std::size_t jobCount, int messagesPerMinute) {
  m_logEdit->clear();
  m_progressBar->setRange(0, static_cast<int>(jobCount));
  m_progressBar->setValue(0);
  m_sendPace = messagesPerMinute;
  showExpectedEnd(messaging::paceDuration(jobCount, m_sendPace));
}

// With a pace, the progress tells when the send should end: the messages
// left, one interval apart from now.
void SendLogPanel::showExpectedEnd(std::chrono::milliseconds left) {
  // No pace means no basis for an end time, so the bar shows no text.
  if (m_sendPace <= 0) {
    m_progressBar->setTextVisible(false);
    return;
  }
  const QDateTime end = QDateTime::currentDateTime().addMSecs(left.count());
  // Only the time is shown: with 30 minutes left at 23:50 it reads as 00:20, without a date.
  const QString time = QLocale().toString(end.time(), QLocale::ShortFormat);
  // arg() replaces %1 alone; %v and %m stay for the progress bar, which fills in its value and
  // maximum.
  const QString format = tr("%v of %m, expected end %1").arg(time);
  m_progressBar->setFormat(format);
  // Wide enough for the text on one line, whatever the count.
  const QString widest = QString(format)
                             .replace(QStringLiteral("%v"), QString::number(m_progressBar->maximum()))
                             .replace(QStringLiteral("%m"), QString::number(m_progressBar->maximum()));
  m_progressBar->setMinimumWidth(m_progressBar->fontMetrics().horizontalAdvance(widest) + 24);
  m_progressBar->setTextVisible(true);
}

void SendLogPanel::appendLine(const std::string& line) { m_logEdit->appendPlainText(toQ(line)); }

void SendLogPanel::stepProgress() {
  // The bar ignores a value above its maximum, so an extra step changes nothing. With a maximum of
  // 10, going from 3 to 4 leaves 6 intervals until the expected end.
  m_progressBar->setValue(m_progressBar->value() + 1);
  const int left = m_progressBar->maximum() - m_progressBar->value();
  if (m_sendPace > 0 && left >= 0) showExpectedEnd(messaging::paceInterval(m_sendPace) * left);
}

void SendLogPanel::resetProgress() {
  m_progressBar->setValue(0);
  m_progressBar->setTextVisible(false);
}

void SendLogPanel::clear() { m_logEdit->clear(); }

void SendLogPanel::setSaveEnabled(bool enabled) { m_saveLogButton->setEnabled(enabled); }

void SendLogPanel::saveLog() {
  const std::optional<QString> file = file_dialogs::saveFile(this, tr("Save log file as"), tr("txt (*.txt)"), "txt");
  if (!file) return;
  std::string bytes;
  const QStringList lines = m_logEdit->toPlainText().split(QLatin1Char('\n'));
  // Splitting an empty text still yields one empty line, so without this check an empty log would
  // be saved as a lone line break. "a" and "b" on two lines become "a\r\nb\r\n".
  if (!m_logEdit->toPlainText().isEmpty()) {
    for (const QString& line : lines) bytes += fromQ(line) + "\r\n";
  }
  writeFileAtomically(fromQ(*file), bytes);
}

}  // namespace tolvane
