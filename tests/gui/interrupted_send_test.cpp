// After an unlock the main window tells of a recorded send the program
// stopped during, and leads to its resume in the send-message window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "common/text_join.h"
#include "gui/main_window_fixture.h"
#include "gui/send_message_window.h"
#include "gui/send_message_window_sends.h"
#include "messaging/send_records.h"

namespace tolvane::test {
namespace {

using messaging::RecipientState;

// Records sends as a stopped program would leave them, then locks and unlocks the main window and
// checks the line it shows. The records are written straight to the store's database, and the
// window picks them up at the next unlock. The tests cover which send is told, how long the line
// stays hidden after a dismissal, and the way from the resume button to that send's record in the
// send-message window.
class InterruptedSendTest : public MainWindowTest {
protected:
  InterruptedSendTest() {
    start();
    // An unlock loads the settings again.
    EXPECT_TRUE(session->saveSettings(session->programPassword()));
  }

  // A send recorded as the program left it: one recipient per state given.
  std::int32_t recordSend(const std::string& subject, const std::vector<RecipientState>& states) {
    messaging::RecordedSend send;
    send.subject = subject;
    send.text = "Hello";
    for (std::size_t i = 0; i < states.size(); ++i)
      send.recipients.push_back({0, joinText("p", std::to_string(i), "@example.org"), {}, {}, {}, {}});
    Database& database = store().database();
    // Qualified because this method has the same name and would otherwise hide the function.
    const std::int32_t id = messaging::recordSend(database, send);
    // Recipients are recorded as waiting, so only the other states have to be marked. The index i
    // ties each state to the recipient at the same position, and only a failed one gets an error
    // text.
    for (std::size_t i = 0; i < states.size(); ++i) {
      if (states[i] != RecipientState::Waiting)
        messaging::markRecipient(database, id, i, states[i], states[i] == RecipientState::Failed ? "550" : "");
    }
    return id;
  }
  void lockAndUnlock() {
    click("lockProgramButton");
    ASSERT_TRUE(locked());
    typePassword("admin");
    click("activateButton");
    ASSERT_FALSE(locked());
  }
  bool barShown() const { return find<QWidget>("interruptedSendBar")->isVisibleTo(form.get()); }
  std::string barText() const { return find<QLabel>("interruptedSendLabel")->text().toStdString(); }
};

// A recipient left in Sending counts as unknown, since the program stopped before it had a result.
// Failed ones are not counted in the line: {Sent, Waiting, Failed} gives 1 sent, 0 unknown, 1
// waiting. In the last case the newest send is complete, so the one before it is told, and not the
// oldest.
TEST_F(InterruptedSendTest, AnUnlockTellsTheNewestSendLeftWithRecipientsWaitingOrUnknown) {
  using enum RecipientState;
  struct Case {
    const char* name;
    std::vector<std::vector<RecipientState>> sends;  // the oldest first
    std::string told;                                // empty: no line
  };
  const std::vector<Case> cases = {
      {"no send", {}, ""},
      {"every recipient sent or failed", {{Sent, Failed, Sent}}, ""},
      {"half done", {{Sent, Sent, Sending, Waiting, Waiting}}, "A send was interrupted: 2 sent, 1 unknown, 2 waiting."},
      {"only an unknown one left", {{Sent, Sending}}, "A send was interrupted: 1 sent, 1 unknown, 0 waiting."},
      {"the newest of two",
       {{Waiting}, {Sent, Waiting, Failed}, {Sent}},
       "A send was interrupted: 1 sent, 0 unknown, 1 waiting."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the sends of the case before, which could otherwise be told in this one.
    for (const messaging::SendSummary& send : messaging::listSends(store().database()))
      messaging::deleteSend(store().database(), send.id);
    for (const auto& states : c.sends) recordSend("News", states);
    // The line is worked out at an unlock, so the records must be in place before this call.
    lockAndUnlock();
    EXPECT_EQ(barShown(), !c.told.empty());
    if (!c.told.empty()) {
      EXPECT_EQ(barText(), c.told);
    }
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(InterruptedSendTest, DismissHidesTheLineUntilTheNextUnlockAndALockHidesIt) {
  recordSend("News", {RecipientState::Sent, RecipientState::Waiting});
  lockAndUnlock();
  ASSERT_TRUE(barShown());
  click("dismissInterruptedSendButton");
  EXPECT_FALSE(barShown());
  // An ordinary refill must not bring the dismissed line back. Only the unlock below does.
  form->refill();
  EXPECT_FALSE(barShown());

  click("lockProgramButton");
  EXPECT_FALSE(barShown());
  typePassword("admin");
  click("activateButton");
  EXPECT_TRUE(barShown());
}

TEST_F(InterruptedSendTest, ResumeOpensTheSendWindowOnThatSendsRecord) {
  // This one has a recipient waiting too, so opening the wrong record is possible and would show
  // in the subject checked below.
  const std::int32_t older = recordSend("Older", {RecipientState::Waiting});
  const std::int32_t newer = recordSend("Newer", {RecipientState::Sent, RecipientState::Sending});
  ASSERT_NE(older, newer);
  SendMessageWindow sendWindow(*session);
  // Linked as the program links them.
  const auto showSendMessage = [&] {
    form->hide();
    sendWindow.fillLists(form->checkedContactIds());
    sendWindow.show();
  };
  MainWindow::Links links;
  links.showSendMessage = showSendMessage;
  // The send window is filled and shown first, and then opens its dialog on the given record.
  // showSendMessage is held by reference here, so it must outlive the links' use.
  links.resumeSend = [&](std::int32_t sendId) {
    showSendMessage();
    sendWindow.showRecordedSends(sendId);
  };
  form->setLinks(std::move(links));
  lockAndUnlock();
  ASSERT_TRUE(barShown());

  click("resumeInterruptedSendButton");
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(sendWindow.isVisible());
  // The dialog is found after the click has returned, so it is open without blocking the caller.
  auto* dialog = sendWindow.findChild<RecordedSendsDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  const QTreeWidgetItem* chosen = dialog->findChild<QTreeWidget*>("sendList")->currentItem();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->text(RecordedSendsDialog::SubjectColumn), "Newer");
  // The unknown recipient is offered to be ticked.
  auto* recipients = dialog->findChild<QTreeWidget*>("recipientList");
  ASSERT_EQ(recipients->topLevelItemCount(), 2);
  // Column 1 shows the state: the recipient recorded as Sending reads "unknown".
  EXPECT_EQ(recipients->topLevelItem(1)->text(1), "unknown");
  // Closes the dialog while the window that holds it still exists.
  dialog->reject();
}

}  // namespace
}  // namespace tolvane::test
