#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "common/user_interface.h"

class QWidget;

namespace tolvane {

// The user interface of the program: message boxes and questions with Qt, and
// blocking calls into the window thread for worker threads.
class QtUi final : public UserInterface {
public:
  void showMessage(MessageKind kind, const std::string& text) override;
  bool askYesNo(const std::string& title, const std::string& text) override;
  void runOnWindowThread(const std::function<void()>& work) override;
  void openUrl(const std::string& url) override;
};

// Runs `work` on the Qt window thread and returns when it has run: at once
// when called there, else through a blocking queued call.
void runOnQtWindowThread(const std::function<void()>& work);

inline QString toQ(const std::string& text) { return QString::fromStdString(text); }
// For secrets and other texts that are no std::string; no copy is left behind.
inline QString toQ(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString toQ(const char* text) { return QString::fromUtf8(text); }
inline std::string fromQ(const QString& text) { return text.toStdString(); }

// Every file dialog of the program goes through here. Tests queue the next
// answers (an empty optional stands for Cancel) instead of popping a dialog.
namespace file_dialogs {

// The chosen file, or nothing when the user cancels.
std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& filter,
                                const QString& defaultSuffix);
// A file that exists is chosen only once the user agrees to replace it.
std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& filter,
                                const QString& defaultSuffix);

// Test hook: answers the next dialogs in order without showing them.
void queueAnswer(std::optional<QString> answer);
void clearQueuedAnswers();

}  // namespace file_dialogs
}  // namespace tolvane
