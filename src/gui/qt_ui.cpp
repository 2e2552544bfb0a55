#include "gui/qt_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace tolvane {

void QtUi::showMessage(MessageKind kind, const std::string& text) {
  QWidget* parent = QApplication::activeWindow();
  switch (kind) {
    case MessageKind::Information:
      QMessageBox::information(parent, QStringLiteral("Tolvane"), toQ(text));
      break;
    case MessageKind::Plain: {
      QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tolvane"), toQ(text), QMessageBox::Ok, parent);
      box.exec();
      break;
    }
    case MessageKind::Error: {
      QMessageBox box(QMessageBox::Critical, QString(), toQ(text), QMessageBox::Ok, parent);
      box.exec();
      break;
    }
    case MessageKind::InformationDefaultTitle:
      QMessageBox::information(parent, QStringLiteral("Information"), toQ(text));
      break;
  }
}

bool QtUi::askYesNo(const std::string& title, const std::string& text) {
  return QMessageBox::question(QApplication::activeWindow(), toQ(title), toQ(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtUi::runOnWindowThread(const std::function<void()>& work) {
  if (QThread::currentThread() == qApp->thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(
      qApp, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void QtUi::openUrl(const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

namespace FileDialogs {
namespace {

std::deque<std::optional<QString>>& queue() {
  static std::deque<std::optional<QString>> queue;
  return queue;
}

std::optional<QString> take() {
  std::optional<QString> answer = queue().front();
  queue().pop_front();
  return answer;
}

// The folder the next dialog opens in: where the user last picked a file in
// this run, else the documents folder. The working directory is the program's
// data folder, which is no place for the user's files.
QString& startFolder() {
  static QString folder;
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  }
  return folder;
}

std::optional<QString> run(QWidget* parent, const QString& caption, const QString& filter, const QString& defaultSuffix,
                           QFileDialog::AcceptMode mode) {
  if (!queue().empty()) return take();
  QFileDialog dialog(parent, caption, startFolder(), filter);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  // Choosing an existing file means replacing it; the program does not ask again.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  startFolder() = QFileInfo(chosen).absolutePath();
  return chosen;
}

}  // namespace

std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& filter,
                                const QString& defaultSuffix) {
  return run(parent, caption, filter, defaultSuffix, QFileDialog::AcceptOpen);
}

std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& filter,
                                const QString& defaultSuffix) {
  return run(parent, caption, filter, defaultSuffix, QFileDialog::AcceptSave);
}

void queueAnswer(std::optional<QString> answer) { queue().push_back(std::move(answer)); }
void clearQueuedAnswers() { queue().clear(); }

}  // namespace FileDialogs
}  // namespace tolvane
