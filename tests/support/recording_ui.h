#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/user_interface.h"

namespace tolvane::test {

struct RecordedMessage {
  MessageKind kind;
  std::string text;
  bool operator==(const RecordedMessage&) const = default;
};

// Records every message and question instead of showing it; answers questions
// from a queue (No when the queue is empty). Installs itself for its lifetime.
class RecordingUi final : public UserInterface {
public:
  RecordingUi();
  ~RecordingUi() override;
  RecordingUi(const RecordingUi&) = delete;
  RecordingUi& operator=(const RecordingUi&) = delete;

  void showMessage(MessageKind kind, const std::string& text) override;
  bool askYesNo(const std::string& title, const std::string& text) override;
  void runOnWindowThread(const std::function<void()>& work) override;
  void openUrl(const std::string& url) override;

  void answerNext(bool yes) { m_answers.push_back(yes); }
  // The texts of all messages so far, in order.
  std::vector<std::string> texts() const;
  void clear() {
    messages.clear();
    questions.clear();
    openedUrls.clear();
  }

  std::vector<RecordedMessage> messages;
  std::vector<std::string> questions;
  std::vector<std::string> openedUrls;

private:
  std::deque<bool> m_answers;
  UserInterface* m_previous;
};

}  // namespace tolvane::test
