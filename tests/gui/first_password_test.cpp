// The first start's password choice, and what tells the user that the
// default password is still in force.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/first_password_dialog.h"
#include "gui/main_window_fixture.h"

namespace tolvane::test {
namespace {

// Runs the main window on the default password and checks that the banner and the lock panel speak
// of it exactly as long as it is in force. The constructor starts the window, so each test begins
// with it running. One test puts a row of passwords through the first-password dialog until one is
// taken, the other declines the dialog. Both then have the window update its notes, and restart it
// to see what the next run shows.
class FirstPasswordTest : public MainWindowTest {
protected:
  FirstPasswordTest() { start(); }

  bool bannerShown() const { return find<QFrame>("defaultPasswordBanner")->isVisible(); }
  // isHidden() looks at the label's own state and not at whether its parents are on screen.
  bool lockPanelTellsTheDefault() const { return !find<QLabel>("infoLabel")->isHidden(); }
  // Call it on an unlocked window with the password in force. It also checks that the lock panel
  // names the default for "admin" and for no other password. A failed ASSERT returns from this
  // helper only, not from the calling test.
  void lockAndUnlock(const std::string& password) {
    click("lockProgramButton");
    ASSERT_TRUE(locked());
    ASSERT_EQ(lockPanelTellsTheDefault(), password == "admin");
    typePassword(password);
    click("activateButton");
    ASSERT_FALSE(locked());
  }
};

TEST_F(FirstPasswordTest, TheChosenPasswordReplacesTheDefaultOneAndItsNotesGo) {
  ASSERT_FALSE(locked());
  EXPECT_TRUE(form->defaultPasswordInForce());
  EXPECT_TRUE(bannerShown());
  lockAndUnlock("admin");
  EXPECT_TRUE(bannerShown());

  FirstPasswordDialog dialog(*session);
  auto* newEdit = dialog.findChild<QLineEdit*>("newPasswordEdit");
  auto* confirmEdit = dialog.findChild<QLineEdit*>("confirmPasswordEdit");
  auto* strength = dialog.findChild<QLabel*>("strengthLabel");
  auto* hint = dialog.findChild<QLabel*>("newPasswordHintLabel");
  ASSERT_NE(hint, nullptr);
  const std::string tooShort = "The new password is too short: it needs at least 8 characters.";
  // The row that is taken must stay last: it changes the program password, while each refused row
  // checks that "admin" still works. "Sh0rt!" has 6 characters of the 8 needed and is refused by
  // the hint alone, without a message box. The third row differs only in the missing last
  // character of the confirmation, so it still counts as strong.
  const struct {
    const char* typed;
    const char* confirmed;
    const char* strength;
    std::string hint;     // shown beside the box as it is typed
    const char* message;  // shown in a box when refused
    bool taken;
  } cases[] = {
      {"", "", "", "", "New password cannot be empty!", false},
      {"Sh0rt!", "Sh0rt!", "Weak", tooShort, "", false},
      {"Tr0ub4dor&3", "Tr0ub4dor&", "Strong", "", "New and confirmed new passwords are not identical. Please retry.",
       false},
      {"Tr0ub4dor&3", "Tr0ub4dor&3", "Strong", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    m_ui.clear();
    newEdit->setText(QString::fromUtf8(c.typed));
    confirmEdit->setText(QString::fromUtf8(c.confirmed));
    EXPECT_EQ(strength->text().toStdString(), c.strength);
    EXPECT_EQ(hint->text().toStdString(), c.hint);
    dialog.findChild<QPushButton*>("chooseButton")->click();
    EXPECT_EQ(m_ui.texts(),
              std::string(c.message).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    // A dialog that was never finished has the result Rejected, so for a refused row this says
    // that the click did not accept it.
    EXPECT_EQ(dialog.result(), c.taken ? QDialog::Accepted : QDialog::Rejected);
    if (!c.taken) {
      EXPECT_TRUE(session->checkProgramPassword("admin"));
    }
  }
  EXPECT_TRUE(session->checkProgramPassword("Tr0ub4dor&3"));
  EXPECT_FALSE(session->checkProgramPassword("admin"));
  // The dialog was given only the session, so the window has to be told to look at the password
  // again.
  form->updateDefaultPasswordNotes();
  EXPECT_FALSE(bannerShown());
  lockAndUnlock("Tr0ub4dor&3");
  EXPECT_FALSE(bannerShown());

  // The next run starts locked, and says nothing of a default password.
  restart();
  EXPECT_TRUE(locked());
  EXPECT_FALSE(lockPanelTellsTheDefault());
}

TEST_F(FirstPasswordTest, NotNowKeepsTheDefaultPasswordAndTheBanner) {
  FirstPasswordDialog dialog(*session);
  // Text in the box must not count: "Not now" leaves the stored password as it was.
  dialog.findChild<QLineEdit*>("newPasswordEdit")->setText("typed but not taken");
  dialog.findChild<QPushButton*>("notNowButton")->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(session->checkProgramPassword("admin"));
  form->updateDefaultPasswordNotes();
  EXPECT_TRUE(bannerShown());
  restart();
  // With the default password still in force the next run opens unlocked, unlike the run after a
  // password was chosen.
  EXPECT_FALSE(locked());
  EXPECT_TRUE(bannerShown());
}

}  // namespace
}  // namespace tolvane::test
