// The version page as the check reads it: any body is told as news, as the
// current version, or as nothing, and never opens anything unasked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/user_interface.h"
#include "update/version_check.h"

namespace {

class QuietUi final : public tolvane::UserInterface {
public:
  void showMessage(tolvane::MessageKind, const std::string&) override { ++messages; }
  bool askYesNo(const std::string&, const std::string&) override {
    ++questions;
    return false;
  }
  void runOnWindowThread(const std::function<void()>& work) override { work(); }
  void openUrl(const std::string&) override { ++opened; }

  int messages = 0;
  int questions = 0;
  int opened = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietUi ui;
  tolvane::UserInterface* previous = tolvane::setUi(&ui);
  tolvane::update::FetchResult result;
  result.ok = true;
  result.body.assign(reinterpret_cast<const char*>(data), size);
  tolvane::update::presentResult(result, "1.0", "http://tolvane.example.org/");
  if (ui.opened != 0 || ui.messages + ui.questions > 1) __builtin_trap();
  if (result.body.empty() != (ui.messages + ui.questions == 0)) __builtin_trap();
  result.ok = false;
  result.failure = result.body;
  tolvane::update::presentResult(result, "1.0", "http://tolvane.example.org/");
  tolvane::update::updateQuestion(result.body);
  tolvane::setUi(previous);
  return 0;
}
