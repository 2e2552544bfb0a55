// The lock panel alone over a plain window: the first show's silent try, a
// typed password checked off the window thread, and a lock that wins.
#include "gui/lock_panel.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "session_fixture.h"

namespace tolvane::test {
namespace {

// Puts a panel over a plain window and records its two signals, with no main window involved. The
// order of the members matters: the panel's initializer takes the window's address, and the spies
// connect to the panel. The constructor body runs after all of them, so the panel covers a window
// that is already sized and shown.
class LockPanelTest : public SessionTest {
protected:
  explicit LockPanelTest(const std::string& sealedUnder = std::string(build::DefaultProgramPassword))
      : SessionTest(sealedUnder) {
    window.resize(600, 400);
    window.show();
    panel->cover();
  }

  template <typename T>
  T* find(const char* name) const {
    T* widget = panel->findChild<T*>(QString::fromLatin1(name));
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void type(const std::string& password) const {
    auto* edit = find<QLineEdit>("passwordEdit");
    // Typed keys are added to what the box holds, so text left from an earlier try would become
    // part of the password.
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(password));
  }
  // Until the attempt under way has ended and its answer been applied.
  void waitForCheck() const {
    // On a timeout the ASSERT leaves only this helper, and the test goes on to its own checks.
    ASSERT_TRUE(waitUntil([this] { return !panel->checking(); }));
  }

  QWidget window;
  LockPanel* panel = new LockPanel(*session, &window);
  QSignalSpy unlocked{panel, &LockPanel::unlocked};
  QSignalSpy ended{panel, &LockPanel::attemptEnded};
};

// Sealed under a password of the user's: the first show cannot open it.
class LockPanelOwnPasswordTest : public LockPanelTest {
protected:
  LockPanelOwnPasswordTest() : LockPanelTest("my own words") {}
};

LockPanel::Attempt attemptOf(const QSignalSpy& spy) {
  // A spy keeps one argument list per emission; this reads the first argument of the first one.
  // The spy must not be empty, since constFirst() needs an element.
  return spy.constFirst().constFirst().value<LockPanel::Attempt>();
}

TEST_F(LockPanelTest, FirstShowOpensWithThePasswordInForceWithoutAWord) {
  panel->tryPasswordInForce();
  // The call returns with the attempt still running; its answer is applied only while
  // waitForCheck() waits.
  EXPECT_TRUE(panel->checking());
  waitForCheck();
  ASSERT_EQ(unlocked.count(), 1);
  EXPECT_EQ(attemptOf(unlocked), LockPanel::Attempt::AtFirstShow);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_TRUE(m_ui.messages.empty());
  EXPECT_TRUE(panel->covering()) << "the window takes the panel down";
}

TEST_F(LockPanelOwnPasswordTest, FirstShowThatDoesNotFitSaysNothingAndWaitsForThePassword) {
  panel->tryPasswordInForce();
  waitForCheck();
  // The settings are sealed under "my own words", which is not the password in force, so the
  // attempt ends without an unlock. attemptEnded still comes once, as it does after a success.
  EXPECT_EQ(unlocked.count(), 0);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_TRUE(m_ui.messages.empty());
  EXPECT_TRUE(find<QLineEdit>("passwordEdit")->isEnabled());
  EXPECT_TRUE(find<QPushButton>("activateButton")->isEnabled());
}

TEST_F(LockPanelOwnPasswordTest, TypedPasswordIsCheckedOffTheWindowThread) {
  struct Case {
    const char* name;
    std::string typed;
    bool fits;
  };
  // The wrong password goes first, so the second round also shows that a refused try leaves the
  // panel ready for another.
  const std::vector<Case> cases = {
      {"a wrong password says so and stays locked", "not mine", false},
      {"the right one opens and becomes the program's", "my own words", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_ui.clear();
    // Dropping earlier emissions lets the count below be this round's alone: 0 for the wrong
    // password, 1 for the right one.
    unlocked.clear();
    type(c.typed);
    QTest::mouseClick(find<QPushButton>("activateButton"), Qt::LeftButton);
    // Busy while the key is derived: no second try can start.
    EXPECT_TRUE(panel->checking());
    // isVisibleTo() asks whether the bar is shown within the panel, whatever the state of the
    // windows above it.
    EXPECT_TRUE(find<QProgressBar>("unlockProgress")->isVisibleTo(panel));
    EXPECT_FALSE(find<QPushButton>("activateButton")->isEnabled());
    EXPECT_TRUE(find<QLineEdit>("passwordEdit")->text().isEmpty()) << "the box is emptied at once";
    waitForCheck();
    EXPECT_FALSE(find<QProgressBar>("unlockProgress")->isVisibleTo(panel));
    EXPECT_TRUE(find<QPushButton>("activateButton")->isEnabled());
    EXPECT_EQ(unlocked.count(), c.fits ? 1 : 0);
    if (c.fits) {
      EXPECT_EQ(attemptOf(unlocked), LockPanel::Attempt::ByPassword);
      EXPECT_EQ(session->programPassword().view(), c.typed);
      EXPECT_TRUE(m_ui.messages.empty());
    } else {
      EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"Wrong password"});
    }
  }
}

TEST_F(LockPanelOwnPasswordTest, ALockAskedForDuringTheCheckWins) {
  type("my own words");
  QTest::keyClick(find<QLineEdit>("passwordEdit"), Qt::Key_Return);
  ASSERT_TRUE(panel->checking());
  // The typed password is the right one, so only this refusal can keep the panel from unlocking.
  // The attempt is not cut off: it runs to its end and reports that once.
  panel->refuseCheckUnderWay();
  waitForCheck();
  EXPECT_EQ(unlocked.count(), 0);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_TRUE(panel->covering());
  EXPECT_TRUE(session->programPassword().view().empty()) << "the secrets are wiped as a lock wipes them";
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(LockPanelTest, AMissingSettingsFileIsSaidAsSuchNeverAsAWrongPassword) {
  // The text typed next is not the password either, so a panel that judged it before noticing the
  // absent file would answer "Wrong password".
  std::filesystem::remove(m_dir.path() / kSettingsFileName);
  type("anything");
  QTest::keyClick(find<QLineEdit>("passwordEdit"), Qt::Key_Return);
  waitForCheck();
  EXPECT_EQ(unlocked.count(), 0);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"File IO error"});
  EXPECT_TRUE(panel->covering());
}

TEST_F(LockPanelTest, CoversItsWindowAsTheWindowChangesSize) {
  EXPECT_EQ(panel->geometry(), window.rect());
  // No events are processed before the comparison, so the panel has to follow within the resize
  // itself.
  window.resize(800, 500);
  EXPECT_EQ(panel->geometry(), window.rect());
  // focusWidget() names the child that has or would get the focus, so this holds even when the
  // window is not the active one.
  EXPECT_EQ(window.focusWidget(), find<QLineEdit>("passwordEdit"));
  panel->uncover();
  EXPECT_FALSE(panel->covering());
}

}  // namespace
}  // namespace tolvane::test
