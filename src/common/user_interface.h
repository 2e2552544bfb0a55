#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tolvane {

// How a message reaches the user. The window layer maps each kind to a box.
enum class MessageKind {
  Information,  // information icon, title "Tolvane", OK
  Plain,        // no icon, title "Tolvane", OK
  Error,        // error icon, no title of its own, OK
  // information icon, the toolkit's own title for information boxes ("Information"), OK
  InformationDefaultTitle,
};

// Something an operation has to tell the user, in the order it happened: the
// core returns it, the window program or tolvane-cli shows it.
struct Notice {
  MessageKind kind;
  std::string text;
  bool operator==(const Notice&) const = default;
};
using Notices = std::vector<Notice>;

// Everything the core needs from the window layer. The program implements it
// with Qt; tests implement it with a recorder that also answers questions.
class UserInterface {
public:
  virtual ~UserInterface() = default;

  virtual void showMessage(MessageKind kind, const std::string& text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
  // Runs `work` on the window thread and returns when it has run.
  virtual void runOnWindowThread(const std::function<void()>& work) = 0;
  // Opens a web address in the user's browser.
  virtual void openUrl(const std::string& url) = 0;
};

// The user interface in force. Until one is installed, messages go to stderr
// and questions are answered No.
UserInterface& ui();

// Installs `ui` (not owned) and returns the one it replaces; nullptr restores
// the default.
UserInterface* setUi(UserInterface* ui);

inline void showMessage(const std::string& text) { ui().showMessage(MessageKind::Information, text); }

}  // namespace tolvane
