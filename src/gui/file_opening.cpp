/*
 * Collects file names in a waiting list and passes them to the import callback while the window is
 * unlocked. Drops on the main window arrive through an event filter and go through open(), like
 * other files. Both a queued call and the window's unlockFinished signal lead to openWaiting,
 * which empties the list.
 */
#include "gui/file_opening.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "gui/main_window.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"

namespace tolvane {

FileOpening::FileOpening(MainWindow& window, std::function<void(const std::string&)> importFile)
    : QObject(&window), m_window(window), m_importFile(std::move(importFile)) {
  m_window.setAcceptDrops(true);
  m_window.installEventFilter(this);
  connect(&m_window, &MainWindow::unlockFinished, this, &FileOpening::openWaiting);
}

std::vector<std::string> FileOpening::droppedFiles(const QMimeData& data) {
  std::vector<std::string> files;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) files.push_back(fromQ(url.toLocalFile()));
  return files;
}

void FileOpening::open(const std::string& fileName) {
  m_waiting.push_back(fileName);
  // Not from inside a drop: the desktop waits for the drop's end, and the
  // preview is modal.
  if (!m_window.isLocked()) QMetaObject::invokeMethod(this, &FileOpening::openWaiting, Qt::QueuedConnection);
}

void FileOpening::openWaiting() {
  // Checked again because the window may have been locked since the call was queued; the files
  // then stay for the next unlock.
  if (m_window.isLocked()) return;
  std::vector<std::string> files;
  // Taken out before importing, so a file that arrives during a preview cannot disturb the loop.
  // Three dropped files queue three calls: the first takes all three, the others find nothing.
  files.swap(m_waiting);
  for (const std::string& file : files) runGuarded([&] { m_importFile(file); });
}

bool FileOpening::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &m_window) return false;
  if (event->type() == QEvent::DragEnter) {
    auto* enter = static_cast<QDragEnterEvent*>(event);
    if (enter->mimeData() != nullptr && !droppedFiles(*enter->mimeData()).empty()) enter->acceptProposedAction();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (drop->mimeData() == nullptr) return true;
    const std::vector<std::string> files = droppedFiles(*drop->mimeData());
    if (files.empty()) return true;
    drop->acceptProposedAction();
    for (const std::string& file : files) open(file);
    return true;
  }
  return false;
}

}  // namespace tolvane
