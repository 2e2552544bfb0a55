#include "common/user_interface.h"

#include <cstdio>

namespace tolvane {
namespace {

class StderrUi final : public UserInterface {
public:
  void ShowMessage(MessageKind, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  bool AskYesNo(const std::string&, const std::string& text) override {
    std::fprintf(stderr, "%s [answered No]\n", text.c_str());
    return false;
  }
  void RunOnWindowThread(const std::function<void()>& work) override { work(); }
};

StderrUi defaultUi;
UserInterface* current = &defaultUi;

}  // namespace

UserInterface& Ui() { return *current; }

UserInterface* SetUi(UserInterface* ui) {
  UserInterface* previous = current == &defaultUi ? nullptr : current;
  current = ui != nullptr ? ui : &defaultUi;
  return previous;
}

}  // namespace tolvane
