/*
 * Works the settings window through its named child widgets, as a user would, and compares the
 * widgets, the session's settings, the bytes of the settings file and the recorded messages. The
 * fixture opens the window on a Session it shares with the tests. An edit reaches that session's
 * settings at once but the file only on Save, while a password change rewrites the file straight
 * away. For this reason a test of saving spoils or clears the settings in memory and loads them
 * again before it compares. Showing the window fills the widgets from the session, so tests that
 * change settings behind its back hide it and show it again.
 */
#include "gui/settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace tolvane {
namespace {

using test::readFileBytes;
using test::RecordedMessage;
using test::ScopedFileSizeLimit;

const std::string kDefaultPassword{build::DefaultProgramPassword};
// Spelled out here and not taken from the program, so a new wording there has to be repeated here.
// The telephone test expects it both as the box's tool tip and as the text of the hint label.
const char* const kTelephoneMessage =
    "Please use only digits, a leading '+', spaces, hyphens, dots, slashes and brackets in the cellphone field";

// A working folder with the settings file of a fresh install (plus a database
// key and an account, as after the first unlock), the program unlocked with the
// default password, and the settings window shown.
class SettingsWindowTest : public ::testing::Test {
protected:
  // The session comes first because resetSettingsFile() works through it, and the window last, so
  // that it opens on settings already loaded. The final clear drops whatever the preparation
  // recorded, and tests can then compare the whole list of messages.
  void SetUp() override {
    session = std::make_unique<Session>(folder.path(), kMinKeyCost);
    resetSettingsFile();
    window = std::make_unique<SettingsDialog>(*session);
    window->show();
    ui.clear();
  }

  // The window was given a reference to the session and must go first. Left to the destructor, the
  // order would be the reverse one: members are destroyed from the last declared to the first, and
  // session is declared after window.
  void TearDown() override {
    window.reset();
    session.reset();
  }

  // Seals an empty file under the default password, gives the session the same password, saves
  // sample values and reads them back. It can be called again in the middle of a test. An open
  // window does not follow it by itself, so the caller hides the window before and shows it after.
  // A failed ASSERT_TRUE leaves this function alone, not the test that called it.
  void resetSettingsFile() {
    SettingsFile::writeInitial(kSettingsFileName, kDefaultPassword, kMinKeyCost);
    session->setProgramPassword(kDefaultPassword);
    session->settings() = Settings{};
    session->settings().smtpUserName = "mailer";
    session->settings().smtpPassword = "stored mail secret";
    session->settings().smsUserName = "texter";
    session->setDatabaseKey("database key");
    ASSERT_TRUE(session->saveSettings(kDefaultPassword));
    // Wiped between saving and loading, so that what the session holds when a test starts has made
    // the trip through the file and is not left over from the lines above.
    session->settings() = Settings{};
    session->setDatabaseKey("");
    session->loadSettings(kDefaultPassword);
  }

  // Finds a widget by its object name and its type; a widget of that name but of another type also
  // gives null. The check is an EXPECT because gtest's ASSERT macros need a function that returns
  // void.
  template <typename T>
  T* control(const char* name) {
    T* control = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QLineEdit* edit(const char* name) { return control<QLineEdit>(name); }
  // QPushButton::click() does nothing on a disabled button, so a test that clicks one sees no
  // effect and no error from here.
  void click(const char* button) { control<QPushButton>(button)->click(); }

  // Fills all three boxes before pressing the button. setText() replaces the old content,
  // including the default password that the window may have put in the first box, so no case
  // depends on what the one before it left behind.
  void changePassword(const std::string& oldPassword, const std::string& newPassword, const std::string& confirmed) {
    edit("oldPasswordEdit")->setText(QString::fromStdString(oldPassword));
    edit("newPasswordEdit")->setText(QString::fromStdString(newPassword));
    edit("confirmPasswordEdit")->setText(QString::fromStdString(confirmed));
    click("changePasswordButton");
  }

  // Comparing the whole file before and after an action shows that nothing was written, cut short
  // or added, which reading single settings back would not.
  std::string settingsBytes() const { return readFileBytes(kSettingsFileName); }

  // Declared first, so it is made before the other members and outlives them.
  test::ScopedWorkingDirectory folder;
  // Records messages and questions for the tests to read. The reply to a question has to be set
  // with answerNext() before the action that asks it, since the action runs to its end inside one
  // call.
  test::RecordingUi ui;
  std::unique_ptr<SettingsDialog> window;
  std::unique_ptr<Session> session;
};

// The old password is judged first, then whether the two new ones agree, then whether they are
// empty. So "wrong" with two empty boxes complains about the old password, and the right one with
// "" and "abc" complains about the mismatch. The new passwords of three characters get no word
// about their length here, because an earlier rule has already refused them.
TEST_F(SettingsWindowTest, PasswordChangeShowsExactlyOneMessageChosenInOrder) {
  struct Case {
    const char* name;
    std::string oldPassword, newPassword, confirmed;
    std::string message;
  };
  const std::string& right = kDefaultPassword;
  // The upper-case entry is a wrong password only as long as the default one contains a lower-case
  // letter.
  const std::vector<Case> refused = {
      {"wrong old, new ones differ", "wrong", "abc", "xyz", "Incorrect old password"},
      {"wrong old, new ones empty", "wrong", "", "", "Incorrect old password"},
      {"empty old", "", "abc", "abc", "Incorrect old password"},
      {"old in other case", QString::fromStdString(right).toUpper().toStdString(), "abc", "abc",
       "Incorrect old password"},
      {"new ones differ", right, "abc", "xyz", "New and confirmed new passwords are not identical. Please retry."},
      {"new ones differ in case", right, "Secret", "secret",
       "New and confirmed new passwords are not identical. Please retry."},
      {"mismatch comes before empty", right, "", "abc",
       "New and confirmed new passwords are not identical. Please retry."},
      {"new ones empty", right, "", "", "New password cannot be empty!"},
  };
  // Taken once for all the refused cases, so a write in any of them shows up in that case and in
  // those after it.
  const std::string before = settingsBytes();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    ui.clear();
    changePassword(c.oldPassword, c.newPassword, c.confirmed);
    EXPECT_EQ(ui.messages, (std::vector<RecordedMessage>{{MessageKind::Information, c.message}}));
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_EQ(session->programPassword(), kDefaultPassword);
    // The boxes keep what was typed, so the user can correct one of them.
    EXPECT_EQ(edit("confirmPasswordEdit")->text().toStdString(), c.confirmed);
  }

  // These run in order and build on each other: the second gives as its old password the one the
  // first has set. It also shows that a new password equal to the current one is accepted. The "ä"
  // takes a character outside ASCII through the boxes and the check.
  const std::vector<Case> accepted = {
      {"a new password", right, "n3w pässword", "n3w pässword", "Password changed!"},
      {"the same password again", "n3w pässword", "n3w pässword", "n3w pässword", "Password changed!"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.name);
    ui.clear();
    changePassword(c.oldPassword, c.newPassword, c.confirmed);
    EXPECT_EQ(ui.messages, (std::vector<RecordedMessage>{{MessageKind::Information, c.message}}));
    EXPECT_EQ(session->programPassword(), c.newPassword);
    EXPECT_TRUE(session->checkProgramPassword(c.newPassword));
    EXPECT_FALSE(session->checkProgramPassword(kDefaultPassword));
    // The change is made: the boxes are emptied, the old one too, since the
    // default password is no longer the one in force.
    for (const char* box : {"oldPasswordEdit", "newPasswordEdit", "confirmPasswordEdit"}) {
      EXPECT_EQ(edit(box)->text(), QString()) << box;
    }
  }
}

// The limit counts characters, not bytes: seven times "é" takes fourteen bytes in UTF-8 and is
// still refused, while eight digits pass. Seven and eight are tested as the two sides of the
// border.
TEST_F(SettingsWindowTest, ANewPasswordShorterThanEightCharactersIsRefusedBesideItsBox) {
  const std::string tooShort = "The new password is too short: it needs at least 8 characters.";
  struct Case {
    const char* name;
    std::string newPassword;
    std::string hint;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"one character", "x", tooShort, false},
      {"seven characters", "1234567", tooShort, false},
      {"seven characters in fourteen bytes", "ééééééé", tooShort, false},
      {"eight characters", "12345678", "", true},
  };
  auto* hint = control<QLabel>("newPasswordHintLabel");
  // Follows the password through the loop, since each try needs the one in force as its old
  // password. It moves on only when a change has been accepted.
  std::string inForce = kDefaultPassword;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = settingsBytes();
    ui.clear();
    // Filled on its own first, to show that the hint comes with the text and does not wait for the
    // button. changePassword() then fills the same box again.
    edit("newPasswordEdit")->setText(QString::fromStdString(c.newPassword));
    EXPECT_EQ(hint->text().toStdString(), c.hint);
    changePassword(inForce, c.newPassword, c.newPassword);
    if (c.changed) {
      EXPECT_EQ(ui.texts(), std::vector<std::string>{"Password changed!"});
      EXPECT_TRUE(session->checkProgramPassword(c.newPassword));
      // A successful change empties the box. No characters are fewer than eight too, yet an empty
      // box must not show the hint.
      EXPECT_EQ(hint->text(), QString());
      inForce = c.newPassword;
    } else {
      // No box to click away: the reason stays beside the password, kept for correction.
      EXPECT_TRUE(ui.messages.empty());
      EXPECT_EQ(settingsBytes(), before);
      EXPECT_EQ(session->programPassword(), inForce);
      EXPECT_EQ(edit("newPasswordEdit")->text().toStdString(), c.newPassword);
      EXPECT_EQ(hint->text().toStdString(), c.hint);
    }
  }
}

// The default password is filled in as the old one, told and advised against
// only while it is in force; after a change in the same run, and in a window
// opened later, the user types their own.
TEST_F(SettingsWindowTest, TheDefaultPasswordIsFilledInAndAdvisedAgainstOnlyWhileInForce) {
  const auto expectDefaultInForce = [this](bool inForce) {
    EXPECT_EQ(edit("oldPasswordEdit")->text().toStdString(), inForce ? kDefaultPassword : "");
    for (const char* label : {"defaultPasswordHelpLabel", "defaultPasswordAnswerLabel", "passwordInfoLabel"}) {
      // isHidden() tells the label's own state, so the answer does not depend on whether the
      // window around it is on screen; isVisible() would mix the two.
      EXPECT_EQ(control<QLabel>(label)->isHidden(), !inForce) << label;
    }
  };
  {
    SCOPED_TRACE("the default password in force");
    expectDefaultInForce(true);
  }
  {
    SCOPED_TRACE("right after the change");
    changePassword(kDefaultPassword, "my own password", "my own password");
    ASSERT_EQ(ui.texts(), std::vector<std::string>{"Password changed!"});
    expectDefaultInForce(false);
  }
  {
    SCOPED_TRACE("a window opened later");
    // The new window is built before the assignment destroys the first one, so for a moment both
    // refer to the same session.
    window = std::make_unique<SettingsDialog>(*session);
    window->show();
    expectDefaultInForce(false);
    // Without this the list would still hold the message of the first change, and the comparison
    // below would find two.
    ui.clear();
    changePassword("my own password", "my next password", "my next password");
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Password changed!"});
    EXPECT_TRUE(session->checkProgramPassword("my next password"));
  }
}

// The change is made at once, so the emptied boxes are nothing to discard;
// an edit of a setting still is.
TEST_F(SettingsWindowTest, AfterAPasswordChangeEscapeAsksOnlyAboutOtherEdits) {
  struct Case {
    const char* name;
    bool otherEdit;
  };
  std::string inForce = kDefaultPassword;
  // The second round starts from the password the first one set, and from a window that the first
  // one closed, hence inForce and the show() at the top of the loop.
  for (const Case& c : {Case{"only the password changed", false}, Case{"a setting edited too", true}}) {
    SCOPED_TRACE(c.name);
    window->show();
    ui.clear();
    if (c.otherEdit) edit("senderNameEdit")->setText("typed, not saved");
    const std::string next = c.otherEdit ? "second password" : "first password";
    changePassword(inForce, next, next);
    inForce = next;
    ASSERT_EQ(ui.texts(), std::vector<std::string>{"Password changed!"});
    // An answer is ready in both rounds, so that the recorded questions alone tell them apart:
    // none in the first, one in the second.
    ui.answerNext(true);
    // A line edit does not use Escape itself. The key goes on to the dialog, which treats it as a
    // rejection, so the focused box need not be one that was edited.
    QTest::keyClick(edit("smtpHostEdit"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ui.questions,
              c.otherEdit ? std::vector<std::string>{"Discard your changes?"} : std::vector<std::string>{});
    // Discarding the other edit does not take the password change back.
    EXPECT_TRUE(session->checkProgramPassword(next));
  }
}

TEST_F(SettingsWindowTest, SaveAfterPasswordChangeStoresUnderTheNewPassword) {
  changePassword(kDefaultPassword, "fresh password", "fresh password");
  ASSERT_EQ(ui.texts(), std::vector<std::string>{"Password changed!"});

  // Typed after the change, so these values have to be encrypted under the new password by Save,
  // while "mailer" and the database key were already in the file when the password changed.
  edit("emailPasswordEdit")->setText("edited mail secret");
  edit("smsPasswordEdit")->setText("sms secret");
  edit("senderNameEdit")->setText("Ana");
  click("saveButton");
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Accepted);

  session->settings() = Settings{};
  session->setDatabaseKey("");
  ASSERT_TRUE(session->checkProgramPassword("fresh password"));
  session->loadSettings("fresh password");
  EXPECT_EQ(session->settings().smtpPassword, "edited mail secret");
  EXPECT_EQ(session->settings().smtpUserName, "mailer");  // re-keyed by the change, not retyped
  EXPECT_EQ(session->settings().smsPassword, "sms secret");
  EXPECT_EQ(session->settings().senderName, "Ana");
  EXPECT_EQ(session->databaseKey(), "database key");
  // Still the one message of the change: neither Save nor the loading added another.
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Password changed!"});
}

// The size limit covers the password change alone and ends with its block, so the Save further
// down can write again.
TEST_F(SettingsWindowTest, FailedRekeyKeepsTheOldPasswordAndFile) {
  const std::string before = settingsBytes();
  {
    // As on a full disk: no file can grow, even for root.
    ScopedFileSizeLimit full(0);
    changePassword(kDefaultPassword, "fresh password", "fresh password");
  }

  // The cause comes first, then what it means for the password. The count is asserted because the
  // next lines index the list. The second text is matched by a part of it, so the rest of its
  // wording is free.
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0], (RecordedMessage{MessageKind::Error, "File IO error"}));
  EXPECT_EQ(ui.messages[1].kind, MessageKind::Information);
  EXPECT_NE(ui.messages[1].text.find("not changed"), std::string::npos) << ui.messages[1].text;
  EXPECT_EQ(session->programPassword(), kDefaultPassword);
  // A failed write that had already emptied or shortened the file would show here, and the
  // settings would be lost with it.
  EXPECT_EQ(settingsBytes(), before);
  EXPECT_TRUE(session->checkProgramPassword(kDefaultPassword));

  // Once there is room again, Save still writes under the password in force.
  edit("senderNameEdit")->setText("Ana");
  click("saveButton");
  EXPECT_TRUE(session->checkProgramPassword(kDefaultPassword));
  session->loadSettings(kDefaultPassword);
  EXPECT_EQ(session->settings().senderName, "Ana");
}

TEST_F(SettingsWindowTest, CancelAfterEditsAsksAndDiscardingReadsTheSavedSettingsBack) {
  const std::string before = settingsBytes();
  // A copy, not a reference: the edits below go straight into the session's settings and would
  // change a reference along with them.
  const Settings saved = session->settings();
  edit("emailPasswordEdit")->setText("typed but not saved");
  control<QSpinBox>("maxThreadsSpin")->setValue(7);
  // Set to the opposite of the stored value, so this is a real edit whatever that value is.
  control<QCheckBox>("useAuthenticationCheck")->setChecked(!saved.useAuthentication);
  ui.answerNext(false);
  click("cancelButton");
  // Kept open, the edits still live.
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(session->settings().smtpPassword, "typed but not saved");

  // The same edits are now left by Escape in place of the button. Both ways ask the same question,
  // which is why it is expected twice.
  ui.answerNext(true);
  QTest::keyClick(edit("smtpHostEdit"), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Rejected);
  EXPECT_EQ(ui.questions, (std::vector<std::string>{"Discard your changes?", "Discard your changes?"}));
  EXPECT_EQ(settingsBytes(), before);
  // The edits had already replaced these values in the session, so closing the window is not
  // enough: the stored ones must be back in memory too.
  EXPECT_EQ(session->settings().smtpPassword, saved.smtpPassword);
  EXPECT_EQ(session->settings().maxThreads, saved.maxThreads);
  EXPECT_EQ(session->settings().useAuthentication, saved.useAuthentication);

  // Untouched, it closes without a question.
  window->show();
  ui.clear();
  click("cancelButton");
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(ui.questions.empty());
}

TEST_F(SettingsWindowTest, EnterSavesExceptInThePasswordBoxesWhereItChangesThePassword) {
  edit("senderNameEdit")->setText("Ana");
  QTest::keyClick(edit("senderNameEdit"), Qt::Key_Return);
  EXPECT_FALSE(window->isVisible());
  session->loadSettings(kDefaultPassword);
  EXPECT_EQ(session->settings().senderName, "Ana");

  window->show();
  // The old password is not typed here, because the window fills in the default one itself while
  // it is in force.
  edit("newPasswordEdit")->setText("s3cret-enough");
  edit("confirmPasswordEdit")->setText("s3cret-enough");
  QTest::keyClick(edit("confirmPasswordEdit"), Qt::Key_Return);
  // Still open, so Return in this box changed the password and did not also press Save, which
  // would have closed the window.
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(session->checkProgramPassword("s3cret-enough"));
}

TEST_F(SettingsWindowTest, AWrongOldPasswordIsSelectedForTheNextTry) {
  edit("oldPasswordEdit")->setText("wrong");
  edit("newPasswordEdit")->setText("x");
  edit("confirmPasswordEdit")->setText("x");
  click("changePasswordButton");
  // Being selected, the wrong text is replaced by the first key the user types.
  EXPECT_EQ(edit("oldPasswordEdit")->selectedText(), "wrong");
}

// The connection's protection is chosen apart from the login; choosing one
// moves a port that is the usual one of another, and is saved and shown again.
TEST_F(SettingsWindowTest, ConnectionSecurityIsChosenBesideTheLoginAndSaved) {
  auto* security = control<QComboBox>("smtpSecurityCombo");
  auto* port = control<QSpinBox>("smtpPortSpin");
  // Asserted, since the lines below choose entries by their index up to 2.
  ASSERT_EQ(security->count(), 3);
  EXPECT_EQ(security->itemText(2), "SSL/TLS (port 465)");
  // 25, 465 and 587 each count as the usual port of one choice, so the port follows the choice: 25
  // becomes 465 with SSL/TLS, then 587 with STARTTLS.
  port->setValue(25);
  security->setCurrentIndex(2);
  EXPECT_EQ(session->settings().smtpSecurity, SmtpSecurity::Tls);
  EXPECT_EQ(port->value(), 465);
  security->setCurrentIndex(1);
  EXPECT_EQ(session->settings().smtpSecurity, SmtpSecurity::StartTls);
  EXPECT_EQ(port->value(), 587);
  // 2525 is the usual port of none of the choices, so it is taken as the user's own and stays.
  port->setValue(2525);
  security->setCurrentIndex(2);
  EXPECT_EQ(port->value(), 2525);
  click("saveButton");

  session->settings().smtpSecurity = SmtpSecurity::None;
  session->loadSettings(kDefaultPassword);
  EXPECT_EQ(session->settings().smtpSecurity, SmtpSecurity::Tls);
  // show() does nothing on a window that is already visible, so this makes sure that the next line
  // is a real showing, which fills the box again.
  window->hide();
  window->show();
  EXPECT_EQ(security->currentIndex(), 2);
}

TEST_F(SettingsWindowTest, ASettingsLoadReplacesUnsavedEdits) {
  edit("emailPasswordEdit")->setText("typed but not saved");
  edit("smsProviderEdit")->setText("example.org");
  control<QDoubleSpinBox>("smsCostSpin")->setValue(0.5);
  control<QSpinBox>("smtpPortSpin")->setValue(587);
  // The answer "no" keeps the window open with its edits. hide() then takes it off the screen
  // without going through the dialog's rejection, so no second question comes.
  ui.answerNext(false);
  click("cancelButton");
  window->hide();

  // What unlocking does before the window can be opened again.
  session->loadSettings(session->programPassword());
  window->show();

  EXPECT_EQ(edit("emailPasswordEdit")->text(), "stored mail secret");
  EXPECT_EQ(edit("emailUsernameEdit")->text(), "mailer");
  EXPECT_EQ(edit("smsUsernameEdit")->text(), "texter");
  EXPECT_EQ(edit("smsProviderEdit")->text(), "");
  // Nothing in resetSettingsFile() sets the cost, the port or the provider, so what returns for
  // them are the defaults of Settings{} that it saved.
  EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>("smsCostSpin")->value(), 0.056);
  EXPECT_EQ(control<QSpinBox>("smtpPortSpin")->value(), 25);
  EXPECT_EQ(session->settings().smtpPassword, "stored mail secret");
}

TEST_F(SettingsWindowTest, SpinBoxesHoldTheirRangesAndTheCostShowsThreeDecimals) {
  auto* port = control<QSpinBox>("smtpPortSpin");
  auto* threads = control<QSpinBox>("maxThreadsSpin");
  auto* cost = control<QDoubleSpinBox>("smsCostSpin");
  auto* pace = control<QSpinBox>("messagesPerMinuteSpin");
  struct Case {
    const char* name;
    std::function<void()> act;
    // Returns double so that one table serves the whole numbers and the cost. Reading the session
    // and not the widget also proves that the corrected value was passed on.
    std::function<double()> setting;
    double expected;
  };
  const std::vector<Case> cases = {
      {"port above", [&] { port->setValue(10000); }, [this] { return session->settings().smtpPort; }, 9999},
      {"port below", [&] { port->setValue(0); }, [this] { return session->settings().smtpPort; }, 1},
      {"port stepped past top",
       [&] {
         // Five steps up from 9999 must stay at 9999; a spin box set to wrap would go round to its
         // minimum.
         port->setValue(9999);
         port->stepBy(5);
       },
       [this] { return session->settings().smtpPort; }, 9999},
      {"threads above", [&] { threads->setValue(20); }, [this] { return session->settings().maxThreads; }, 8},
      {"threads below", [&] { threads->setValue(-3); }, [this] { return session->settings().maxThreads; }, 1},
      {"cost above", [&] { cost->setValue(1.5); }, [this] { return session->settings().smsCost; }, 1.0},
      {"cost below", [&] { cost->setValue(-0.2); }, [this] { return session->settings().smsCost; }, 0.0},
      {"cost step is 0.001",
       [&] {
         // Starts from a known value, because the cases before it leave the cost at a limit. One
         // step takes 0.056 to 0.057.
         cost->setValue(0.056);
         cost->stepBy(1);
       },
       [this] { return session->settings().smsCost; }, 0.057},
      {"cost rounds to three decimals", [&] { cost->setValue(0.12345); },
       [this] { return session->settings().smsCost; }, 0.123},
      {"pace above", [&] { pace->setValue(70000); }, [this] { return session->settings().messagesPerMinute; }, 60000},
      {"pace below", [&] { pace->setValue(-1); }, [this] { return session->settings().messagesPerMinute; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    // Allows for the last bits of a double, since fractions such as 0.057 have no exact binary
    // form.
    EXPECT_DOUBLE_EQ(c.setting(), c.expected);
  }
  EXPECT_EQ(port->minimum(), 1);
  EXPECT_EQ(threads->maximum(), 8);
}

TEST_F(SettingsWindowTest, ThePaceSaysNoLimitAtZeroAndIsSavedAndShownAgain) {
  auto* pace = control<QSpinBox>("messagesPerMinuteSpin");
  EXPECT_EQ(pace->text(), "no limit");
  pace->setValue(90);
  click("saveButton");
  session->settings().messagesPerMinute = 0;
  session->loadSettings(kDefaultPassword);
  EXPECT_EQ(session->settings().messagesPerMinute, 90);
  pace->setValue(5);  // left unsaved: the next show tells the stored value
  // The 5 has gone into the session as well, so the load must put 90 back there before the window
  // is shown and reads it.
  session->loadSettings(kDefaultPassword);
  window->hide();
  window->show();
  EXPECT_EQ(pace->value(), 90);
}

// The cost is shown and typed as the user writes numbers; the settings file
// keeps it with a point whatever the locale.
TEST_F(SettingsWindowTest, CostIsShownAndTypedInTheUsersLocale) {
  // A QLocale made without arguments takes the current default, which is kept here to be put back
  // later.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  session->settings().smsCost = 0.1;
  // Widgets take their locale when they are made, so the fixture's window would not follow the
  // change above and a second one is needed.
  SettingsDialog german(*session);
  german.show();
  auto* cost = german.findChild<QDoubleSpinBox*>("smsCostSpin");
  ASSERT_NE(cost, nullptr);
  EXPECT_EQ(cost->text(), "0,100");

  // With the text selected, the typed keys replace it and are not added to "0,100".
  cost->selectAll();
  QTest::keyClicks(cost, "0,25");
  // The setting follows the typing before it is confirmed. Enter then only brings the text to its
  // three decimals, from "0,25" to "0,250".
  EXPECT_DOUBLE_EQ(session->settings().smsCost, 0.25);
  QTest::keyClick(cost, Qt::Key_Enter);
  EXPECT_EQ(cost->text(), "0,250");
  // Saved while the German locale is the default and loaded after the former one is back, so the
  // number in the file may not depend on either.
  german.findChild<QPushButton*>("saveButton")->click();
  QLocale::setDefault(previous);
  session->settings().smsCost = 0;
  session->loadSettings(kDefaultPassword);
  EXPECT_DOUBLE_EQ(session->settings().smsCost, 0.25);
}

// keyClicks() sends one key event after another, so every key is accepted or refused by itself. In
// "+1+2" the second plus is dropped and the 2 after it still arrives, giving "+12"; "+39a12" loses
// just its letter.
TEST_F(SettingsWindowTest, SenderTelephoneRefusesOtherKeysInPlaceAndLosesNoKey) {
  QLineEdit* telephone = edit("smsSenderTelephoneEdit");
  auto* hint = window->findChild<QLabel*>(QStringLiteral("smsSenderTelephoneHint"));
  ASSERT_NE(hint, nullptr);
  struct Case {
    const char* name;
    const char* typed;
    const char* kept;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"plus and digits", "+0039123", "+0039123", false},
      {"spaces, dashes, dots, slashes and brackets", "+39 (1) 2-3.4/5", "+39 (1) 2-3.4/5", false},
      {"a second plus sign: the keys after it are kept", "+1+2", "+12", true},
      {"a letter in the middle", "+39a12", "+3912", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    telephone->clear();
    hint->clear();
    ui.clear();
    QTest::keyClicks(telephone, c.typed);
    EXPECT_EQ(telephone->text().toStdString(), c.kept);
    EXPECT_EQ(session->settings().smsSenderTelephone, c.kept);
    // The reason is shown beside the box, never in a message box that would take the next keys.
    EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.texts());
    if (c.refused) {
      // The key after the refused one clears the reason; the last key typed was taken.
      EXPECT_EQ(telephone->toolTip().toStdString(), kTelephoneMessage);
    } else {
      EXPECT_EQ(hint->text(), QString());
    }
  }
  // The cases above all end on a key that is taken, which clears the hint. Ending on a refused one
  // leaves the reason standing, where it can be read.
  QTest::keyClicks(telephone, "x");
  EXPECT_EQ(hint->text().toStdString(), kTelephoneMessage);
}

// A line break inside the text becomes one space, also when it is the pair "\r\n", and one at the
// end goes without a trace. The second lines pasted here have the form of an INI section and an
// INI key, which must stay part of the value they were pasted into.
TEST_F(SettingsWindowTest, PastedLineBreaksAreDroppedSoNoSettingIsLost) {
  struct Case {
    const char* box;
    QString pasted, kept;
  };
  const std::vector<Case> cases = {
      {"smsProviderEdit", QStringLiteral("sms.example\n[Pasted]"), QStringLiteral("sms.example [Pasted]")},
      {"senderNameEdit", QStringLiteral("Bob\r\nEmailSMTP=elsewhere.example"),
       QStringLiteral("Bob EmailSMTP=elsewhere.example")},
      {"emailPasswordEdit", QStringLiteral("secret\n"), QStringLiteral("secret")},
      {"smsSenderTelephoneEdit", QStringLiteral("+39123\n"), QStringLiteral("+39123")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    edit(c.box)->setText(c.pasted);  // as a paste does: the box takes the line breaks
    EXPECT_EQ(edit(c.box)->text(), c.kept);
  }
  EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.texts());
  edit("smtpHostEdit")->setText(QStringLiteral("smtp.example"));
  click("saveButton");

  session->settings() = Settings{};
  session->loadSettings(kDefaultPassword);
  EXPECT_EQ(session->settings().smsProvider, "sms.example [Pasted]");
  EXPECT_EQ(session->settings().senderName, "Bob EmailSMTP=elsewhere.example");
  // The host has a value of its own, so it would show if the "EmailSMTP=" pasted into the sender's
  // name had been read as a setting.
  EXPECT_EQ(session->settings().smtpHost, "smtp.example");
  EXPECT_EQ(session->settings().smtpPassword, "secret");
  EXPECT_EQ(session->settings().smsSenderTelephone, "+39123");
  EXPECT_EQ(session->settings().smsUserName, "texter");
}

TEST_F(SettingsWindowTest, ABadStoredSenderTelephoneIsShownAsItIsWithTheReason) {
  window->hide();
  // Put into the session directly, since typing could not bring the letter in. It is done while
  // the window is hidden, because the next showing is what carries it into the box.
  session->settings().smsSenderTelephone = "+39 (06) 123 x7";
  window->show();
  QLineEdit* telephone = edit("smsSenderTelephoneEdit");
  EXPECT_EQ(telephone->text(), QStringLiteral("+39 (06) 123 x7"));
  EXPECT_EQ(session->settings().smsSenderTelephone, "+39 (06) 123 x7");
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("smsSenderTelephoneHint"))->text().toStdString(),
            kTelephoneMessage);
  EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.texts());
  // It can be mended where it stands: removing the letter is taken, typing on after it too.
  telephone->setFocus();
  // Moves the cursor to the end without selecting, so that each Backspace takes one character. The
  // first removes the 7 and leaves "x" at the end, a text that is still wrong and must be allowed
  // all the same; the second removes the "x", and the new 7 gives "+39 (06) 123 7".
  telephone->end(false);
  QTest::keyClick(telephone, Qt::Key_Backspace);
  QTest::keyClick(telephone, Qt::Key_Backspace);
  QTest::keyClicks(telephone, "7");
  EXPECT_EQ(session->settings().smsSenderTelephone, "+39 (06) 123 7");
}

// The limit is 189 bytes in UTF-8 for each value: 190 times "x" is one too many, and so are 95
// times "é" at two bytes each. One value over the limit stops the whole Save.
TEST_F(SettingsWindowTest, AnAccountValueTooLongToEncryptIsRefusedAndNothingIsSaved) {
  struct Case {
    const char* edit;
    QString value;
    const char* message;  // empty when the value is accepted
  };
  const QString longest = QString(189, u'x');
  const std::vector<Case> cases = {
      {"emailUsernameEdit", QString(190, u'x'),
       "\"Username\" in the \"Email\" group is too long: at most 189 bytes can be stored. Nothing was saved."},
      {"emailPasswordEdit", QString(190, u'x'),
       "\"Password\" in the \"Email\" group is too long: at most 189 bytes can be stored. Nothing was saved."},
      {"smsUsernameEdit", QString(95, u'\u00e9'),  // 95 characters, 190 bytes
       "\"Username\" in the \"SMS (Betamax)\" group is too long: at most 189 bytes can be stored. Nothing was saved."},
      {"smsPasswordEdit", QString(300, u'x'),
       "\"Password\" in the \"SMS (Betamax)\" group is too long: at most 189 bytes can be stored. Nothing was saved."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    window->hide();
    // Each round starts afresh, or the long value of the round before would still be in the
    // session and be refused in place of this one. The window is hidden meanwhile, so that showing
    // it fills the boxes anew.
    resetSettingsFile();
    window->show();
    ui.clear();
    const std::string before = settingsBytes();
    // A good edit beside the bad one: it must not reach the file either.
    edit("senderNameEdit")->setText("not to be saved");
    edit(c.edit)->setText(c.value);
    click("saveButton");
    EXPECT_EQ(ui.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_TRUE(window->isVisible());
    // Asks the window which of its children has the focus, which works even when the window is not
    // the active one on the screen.
    EXPECT_EQ(window->focusWidget(), edit(c.edit));
    // The value stays in the box to be shortened.
    EXPECT_EQ(edit(c.edit)->text(), c.value);
  }

  ui.clear();
  // All four boxes at the limit together show that it holds for each value and not for their sum.
  for (const auto& c : cases) edit(c.edit)->setText(longest);
  click("saveButton");
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(window->isVisible());
  session->settings() = Settings{};
  session->loadSettings(kDefaultPassword);
  EXPECT_EQ(session->settings().smsPassword, longest.toStdString());
}

TEST_F(SettingsWindowTest, TheWarningIsRedAndHasTwoLines) {
  auto* warning = control<QLabel>("passwordInfoLabel");
  EXPECT_EQ(warning->text(),
            "It is highly recommended that you change the default password with a NEW one.\r\n"
            "Tolvane DOESN'T store any program password, so recovery is impossible.");
  // WindowText is the palette role a label draws its text with.
  EXPECT_EQ(warning->palette().color(QPalette::WindowText), QColor(Qt::red));
  // The label tells the default password in plain text, while the box that is filled with it shows
  // it masked.
  EXPECT_EQ(control<QLabel>("defaultPasswordAnswerLabel")->text().toStdString(), kDefaultPassword);
  EXPECT_EQ(edit("oldPasswordEdit")->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace tolvane

// The tests need a main of their own because no widget can be made before a QApplication exists.
int main(int argc, char** argv) {
  // Test discovery runs the program outside ctest's environment, so it must
  // not need a display either.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt reads QT_QPA_PLATFORM while this object is built, so the variable has to be set before it.
  // The 0 passed to setenv() keeps a platform already chosen in the environment, which lets the
  // tests be run on a real display.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
