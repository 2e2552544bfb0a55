#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QMimeData;

namespace tolvane {

class MainWindow;

// Contacts files the desktop hands to the program (dropped on the main
// window, or named on the command line) open in the import preview, once the
// window is unlocked: at once when it is, otherwise after the next unlock.
class FileOpening final : public QObject {
  Q_OBJECT

public:
  // `importFile` shows the import preview for one file, as the Import button does.
  FileOpening(MainWindow& window, std::function<void(const std::string& fileName)> importFile);

  void open(const std::string& fileName);
  // Files waiting for the unlock, in the order they came.
  const std::vector<std::string>& waiting() const { return m_waiting; }

  // The local files a drop carries; empty when it carries none.
  static std::vector<std::string> droppedFiles(const QMimeData& data);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void openWaiting();

  MainWindow& m_window;
  std::function<void(const std::string&)> m_importFile;
  std::vector<std::string> m_waiting;
};

}  // namespace tolvane
