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

namespace {

// A text from the core, in the user's language where it is one of the fixed
// texts the core marks with QT_TRANSLATE_NOOP("tolvane::Messages", ...);
// composed texts and texts the window translated already come through as they are.
QString shown(const std::string& text) { return QCoreApplication::translate("tolvane::Messages", text.c_str()); }

}  // namespace

void QtUi::showMessage(MessageKind kind, const std::string& text) {
  // A message from a worker (the settings file read while the key is derived
  // off the window thread) is shown by the window thread, without waiting.
  if (QThread::currentThread() != qApp->thread()) {
    QMetaObject::invokeMethod(
        qApp, [this, kind, text] { showMessage(kind, text); }, Qt::QueuedConnection);
    return;
  }
  QWidget* parent = QApplication::activeWindow();
  switch (kind) {
    case MessageKind::Information:
      QMessageBox::information(parent, QStringLiteral("Tolvane"), shown(text));
      break;
    case MessageKind::Plain: {
      QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tolvane"), shown(text), QMessageBox::Ok, parent);
      box.exec();
      break;
    }
    case MessageKind::Error: {
      QMessageBox box(QMessageBox::Critical, QString(), shown(text), QMessageBox::Ok, parent);
      box.exec();
      break;
    }
    case MessageKind::InformationDefaultTitle:
      QMessageBox::information(parent, QCoreApplication::translate("tolvane::QtUi", "Information"), shown(text));
      break;
  }
}

bool QtUi::askYesNo(const std::string& title, const std::string& text) {
  return QMessageBox::question(QApplication::activeWindow(), shown(title), shown(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtUi::runOnWindowThread(const std::function<void()>& work) { runOnQtWindowThread(work); }

void runOnQtWindowThread(const std::function<void()>& work) {
  if (QThread::currentThread() == qApp->thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(
      qApp, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void QtUi::openUrl(const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

namespace file_dialogs {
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
  // saveFile asks itself, also when a test answers for the dialog.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  startFolder() = QFileInfo(chosen).absolutePath();
  return chosen;
}

// A mistaken choice would destroy the file's content (an export of nothing
// still writes its header), so replacing is confirmed as the desktop's own
// save dialogs do; No goes back to choosing.
bool confirmReplacing(const QString& file) {
  if (!QFileInfo::exists(file)) return true;
  return ui().askYesNo(
      "Tolvane", fromQ(QCoreApplication::translate("tolvane::QtUi", "%1 already exists.\nDo you want to replace it?")
                           .arg(QFileInfo(file).fileName())));
}

}  // namespace

std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& filter,
                                const QString& defaultSuffix) {
  return run(parent, caption, filter, defaultSuffix, QFileDialog::AcceptOpen);
}

std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& filter,
                                const QString& defaultSuffix) {
  for (;;) {
    std::optional<QString> chosen = run(parent, caption, filter, defaultSuffix, QFileDialog::AcceptSave);
    if (!chosen || confirmReplacing(*chosen)) return chosen;
  }
}

void queueAnswer(std::optional<QString> answer) { queue().push_back(std::move(answer)); }
void clearQueuedAnswers() { queue().clear(); }

}  // namespace file_dialogs
}  // namespace tolvane
