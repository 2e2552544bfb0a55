/*
 * Takes the place of the user interface during a test and keeps what would have been shown.
 */
#include "support/recording_ui.h"

namespace tolvane::test {

// `setUi` returns the interface it replaces, which the destructor puts back; nested recorders must
// therefore end in reverse order.
RecordingUi::RecordingUi() : m_previous(setUi(this)) {}

RecordingUi::~RecordingUi() { setUi(m_previous); }

void RecordingUi::showMessage(MessageKind kind, const std::string& text) { messages.push_back({kind, text}); }

bool RecordingUi::askYesNo(const std::string&, const std::string& text) {
  questions.push_back(text);
  if (m_answers.empty()) return false;
  bool answer = m_answers.front();
  m_answers.pop_front();
  return answer;
}

// Runs the work at once on the calling thread, so no event loop is needed.
void RecordingUi::runOnWindowThread(const std::function<void()>& work) { work(); }

void RecordingUi::openUrl(const std::string& url) { openedUrls.push_back(url); }

std::vector<std::string> RecordingUi::texts() const {
  std::vector<std::string> texts;
  for (const auto& m : messages) texts.push_back(m.text);
  return texts;
}

}  // namespace tolvane::test
