#include "support/recording_ui.h"

namespace tolvane::test {

RecordingUi::RecordingUi() : previous_(SetUi(this)) {}

RecordingUi::~RecordingUi() { SetUi(previous_); }

void RecordingUi::ShowMessage(MessageKind kind, const std::string& text) { messages.push_back({kind, text}); }

bool RecordingUi::AskYesNo(const std::string&, const std::string& text) {
  questions.push_back(text);
  if (answers_.empty()) return false;
  bool answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingUi::RunOnWindowThread(const std::function<void()>& work) { work(); }

std::vector<std::string> RecordingUi::Texts() const {
  std::vector<std::string> texts;
  for (const auto& m : messages) texts.push_back(m.text);
  return texts;
}

}  // namespace tolvane::test
