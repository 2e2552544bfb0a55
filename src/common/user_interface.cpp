/*
 * Holds the pointer to the user interface in force, which starts at a built-in one that prints to
 * stderr. The pointer has no lock.
 */
#include "common/user_interface.h"

#include <cstdio>

namespace tolvane {
namespace {

class StderrUi final : public UserInterface {
public:
  void showMessage(MessageKind, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  bool askYesNo(const std::string&, const std::string& text) override {
    std::fprintf(stderr, "%s [answered No]\n", text.c_str());
    return false;
  }
  void runOnWindowThread(const std::function<void()>& work) override { work(); }
  void openUrl(const std::string& url) override { std::fprintf(stderr, "open %s\n", url.c_str()); }
};

StderrUi defaultUi;
UserInterface* current = &defaultUi;

}  // namespace

UserInterface& ui() { return *current; }

UserInterface* setUi(UserInterface* ui) {
  // The default is reported as nullptr, so a caller can hand the result back to setUi later and
  // get the default again.
  UserInterface* previous = current == &defaultUi ? nullptr : current;
  current = ui != nullptr ? ui : &defaultUi;
  return previous;
}

}  // namespace tolvane
