// The address book sync's controller alone: when a sync may start, the timer
// that repeats it, and a server that cannot be reached.
#include "gui/address_book_sync_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "session_fixture.h"

namespace tolvane::test {
namespace {

// The controller is built on the fixture's session before SetUp opens the store, so the session
// must already exist by then. The window stands above the controller because members are built in
// that order and the controller is given its address. The button and the status label are looked
// up by object name in this otherwise plain window, where the controller has put them.
class AddressBookSyncControllerTest : public SessionTest {
protected:
  void SetUp() override { openStore(); }

  QPushButton* button() const { return window.findChild<QPushButton*>("syncButton"); }
  std::string status() const { return window.findChild<QLabel*>("syncStatusLabel")->text().toStdString(); }
  QTimer* timer() const { return controller.findChild<QTimer*>("syncTimer"); }

  QWidget window;
  AddressBookSyncController& controller = *new AddressBookSyncController(*session, &window);
};

TEST_F(AddressBookSyncControllerTest, TheTimerRepeatsTheSyncOnlyWhileStartedAndAsked) {
  struct Case {
    const char* name;
    int minutes;
    bool started;
    bool runs;
  };
  const std::vector<Case> cases = {
      {"every 5 minutes after an unlock", 5, true, true},
      {"no minutes set", 0, true, false},
      {"stopped by a lock", 5, false, false},
  };
  // The cases share one controller, so their order matters. The last one has 5 minutes set again
  // and is still silent, because stop outweighs the minutes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->settings().carddavSyncMinutes = c.minutes;
    if (c.started) {
      controller.start();
    } else {
      controller.stop();
    }
    // The setting is written directly, so the timer is asked to take it up: 5 minutes become an
    // interval of 5 * 60 * 1000 = 300000 ms.
    controller.restartTimer();
    EXPECT_EQ(timer()->isActive(), c.runs);
    if (c.runs) {
      EXPECT_EQ(timer()->interval(), c.minutes * 60 * 1000);
    }
  }
}

TEST_F(AddressBookSyncControllerTest, NoSyncStartsWithoutAServerOrWhileStopped) {
  controller.start();  // no server set
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_EQ(status(), "");

  // From here a server is set, so only the stop can hold the sync back.
  session->settings().carddavUrl = "http://127.0.0.1:1/";
  controller.stop();
  controller.syncNow();
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_EQ(status(), "") << "a stop of no running sync says nothing";
}

// "Sync now" with no server set says so and offers the settings, where the
// timer and the unlock stay silent.
TEST_F(AddressBookSyncControllerTest, SyncNowWithoutAServerOffersTheSettings) {
  int wanted = 0;
  QObject::connect(&controller, &AddressBookSyncController::settingsWanted, [&] { ++wanted; });
  controller.start();
  EXPECT_TRUE(m_ui.questions.empty());
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    m_ui.clear();
    m_ui.answerNext(answer);
    button()->click();
    EXPECT_EQ(m_ui.questions, std::vector<std::string>{"No address book server is set. Open Settings to set one?"});
    // The count is not reset between the rounds: "no" comes first and leaves it at 0, then "yes"
    // makes it 1.
    EXPECT_EQ(wanted, answer ? 1 : 0);
  }
}

TEST_F(AddressBookSyncControllerTest, AServerThatCannotBeReachedEndsTheSyncWithItsReason) {
  // A port of the loopback nobody listens on.
  session->settings().carddavUrl = "http://127.0.0.1:1/";
  session->settings().carddavUser = "anna";
  session->settings().carddavPassword = "secret";
  // With a server set, start begins a sync by itself; no click is needed.
  controller.start();
  EXPECT_FALSE(button()->isEnabled()) << "one sync at a time";
  ASSERT_TRUE(waitUntil([this] { return button()->isEnabled(); }));
  EXPECT_TRUE(status().starts_with("Sync failed, the contacts here are as they were: ")) << status();
  EXPECT_TRUE(m_ui.messages.empty()) << "the status line tells it";
}

}  // namespace
}  // namespace tolvane::test
