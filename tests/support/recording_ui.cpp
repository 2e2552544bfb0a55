#include "support/recording_ui.h"

namespace tolvane::test {

RecordingUi::RecordingUi() : previous_(setUi(this)) {}

RecordingUi::~RecordingUi() { setUi(previous_); }

void RecordingUi::showMessage(MessageKind kind, const std::string& text) { messages.push_back({kind, text}); }

bool RecordingUi::askYesNo(const std::string&, const std::string& text) {
  questions.push_back(text);
  if (answers_.empty()) return false;
  bool answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingUi::runOnWindowThread(const std::function<void()>& work) { work(); }

void RecordingUi::openUrl(const std::string& url) { openedUrls.push_back(url); }

std::vector<std::string> RecordingUi::texts() const {
  std::vector<std::string> texts;
  for (const auto& m : messages) texts.push_back(m.text);
  return texts;
}

}  // namespace tolvane::test
