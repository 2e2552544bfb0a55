// Start-up, the lock panel and the unlock sequence.
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/program_state.h"
#include "build_settings.h"
#include "main_window_fixture.h"
#include "settings/crypt.h"
#include "settings/ini.h"
#include "settings/settings_store.h"
#include "store/contact.h"
#include "store/sqlite_db.h"

namespace tolvane::test {
namespace {

const std::string kDefault{build::DefaultProgramPassword};
const std::string kChanged = "correct horse";

using StartUpTest = MainWindowTest;

TEST_F(StartUpTest, FirstStartCreatesTheStoreAndOpensWithoutTheLockPanel) {
  // Shows that the folder starts without a database, so the file found after Start was made by it.
  ASSERT_FALSE(std::filesystem::exists("data.db"));
  Start();
  EXPECT_TRUE(std::filesystem::exists("data.db"));
  EXPECT_FALSE(Locked());
  EXPECT_FALSE(ProgramLocked);
  EXPECT_EQ(CategoryNames(), std::vector<std::string>{"General"});
  EXPECT_EQ(ContactsCaption(), "Contacts in the 'General' category");
  EXPECT_EQ(CurrentCategoryName, "General");
  EXPECT_EQ(CurrentCategoryId, 1);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(ui_.messages.empty()) << ui_.texts().front();
}

TEST_F(StartUpTest, DotIsTheDecimalSeparatorWhateverTheLocale) {
  // German writes a decimal comma, so the checks pass only if start-up replaces the default
  // locale. QLocale() without arguments returns that default.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Start();
  EXPECT_EQ(QLocale().toString(0.056), "0.056");
  EXPECT_EQ(QLocale().toDouble(QStringLiteral("0.056")), 0.056);
}

// Sets a new program password through the core and restarts the program.
class LockedStartTest : public MainWindowTest {
protected:
  void SetUp() override {
    Start();
    AddContact("Anna", "Smith");
    ASSERT_TRUE(TAuxuliary::ChangeProgramPassword(kDefault, kChanged));
    // The restart puts the default password back in memory while the settings file now needs the
    // changed one, which is what locks the program.
    Restart();
    ui_.clear();
  }
};

TEST_F(LockedStartTest, AfterAPasswordChangeTheNextStartIsLocked) {
  EXPECT_TRUE(Locked());
  EXPECT_TRUE(ProgramLocked);
  EXPECT_TRUE(ui_.messages.empty());
  // The store stays closed until a password fits, which is also why the category list is empty.
  EXPECT_FALSE(TSqliteDB::IsConnected());
  EXPECT_TRUE(CategoryNames().empty());
  EXPECT_EQ(form->focusWidget(), Find<QLineEdit>("EditPassword"));
  EXPECT_FALSE(Find<QWidget>("PanelMain")->isEnabled()) << "controls behind the panel must be out of reach";
}

TEST_F(LockedStartTest, OnlyTheRightPasswordUnlocksByButtonOrEnter) {
  struct Attempt {
    const char* name;
    std::string password;
    bool byEnter;
    bool unlocks;
  };
  const std::vector<Attempt> attempts = {
      {"wrong by button", "wrong", false, false},
      {"wrong by Enter", "wrong", true, false},
      {"empty", "", false, false},
      {"the old default", kDefault, true, false},
      {"right by button", kChanged, false, true},
      {"right by Enter", kChanged, true, true},
  };
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.name);
    // Gives every attempt its own locked start, so the result of one does not carry over to the
    // next.
    Restart();
    ui_.clear();
    TypePassword(attempt.password);
    if (attempt.byEnter) {
      QTest::keyClick(Find<QLineEdit>("EditPassword"), Qt::Key_Return);
    } else {
      Click("BitBtnActivate");
    }
    EXPECT_EQ(Locked(), !attempt.unlocks);
    EXPECT_EQ(ProgramLocked, !attempt.unlocks);
    if (attempt.unlocks) {
      EXPECT_TRUE(ui_.messages.empty());
      EXPECT_EQ(CategoryNames(), std::vector<std::string>{"General"});
      EXPECT_EQ(ContactNames(), std::vector<std::string>{"Anna"});
      // Restart had put the default back, so the new value can only have come from the unlock.
      EXPECT_EQ(CurrentProgramPassword, kChanged);
      EXPECT_TRUE(Find<QWidget>("PanelMain")->isEnabled());
    } else {
      EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Wrong password"});
      EXPECT_TRUE(CategoryNames().empty());
      EXPECT_EQ(CurrentProgramPassword, kDefault) << "a wrong password must not become the program's";
    }
  }
}

TEST_F(LockedStartTest, UnlockByActivateNeverCreatesAMissingStore) {
  // The locked start has not opened the store, so the file can be taken away before the unlock.
  std::filesystem::remove("data.db");
  TypePassword(kChanged);
  Click("BitBtnActivate");
  // The first message reports the missing file, and the second comes from the work that follows
  // and finds no connection. A first start creates the store, but an unlock must not, or a lost
  // database would be replaced by an empty one.
  EXPECT_EQ(ui_.texts(), (std::vector<std::string>{"Database not found", "DB not connected"}));
  EXPECT_FALSE(std::filesystem::exists("data.db"));
  EXPECT_FALSE(Locked()) << "the password fitted; only the store is missing";
  EXPECT_TRUE(CategoryNames().empty());
  EXPECT_TRUE(ContactNames().empty());
}

TEST_F(StartUpTest, LockingAndUnlockingKeepsTheStoreOpenAndReloadsTheSettings) {
  Start();
  AddContact("Anna", "Smith");
  Refill();
  // The check exists only in the window, so it shows later whether locking refilled the list.
  CheckContact("Anna");

  // Text left in the box must be cleared by the lock, or the next click on the button would try it
  // as the password.
  Find<QLineEdit>("EditPassword")->setText("left over");
  Click("BitBtnLockProgram");
  EXPECT_TRUE(Locked());
  EXPECT_TRUE(ProgramLocked);
  EXPECT_TRUE(Find<QLineEdit>("EditPassword")->text().isEmpty());
  EXPECT_EQ(form->focusWidget(), Find<QLineEdit>("EditPassword"));
  EXPECT_TRUE(TSqliteDB::IsConnected());
  EXPECT_EQ(ContactChecks(), std::vector<bool>{true}) << "the lists stay as they are behind the panel";

  // Settings changed on disk while locked are what the unlock loads.
  CurrentSettings.MaxThreads = 5;
  ASSERT_TRUE(TAuxuliary::SaveSettings(kDefault));
  CurrentSettings.MaxThreads = 2;

  Click("BitBtnActivate");  // the password box was emptied by the lock
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Wrong password"});
  EXPECT_TRUE(Locked());

  ui_.clear();
  TypePassword(kDefault);
  // Key_Enter is the keypad key, which Qt reports separately from Key_Return, so both have to
  // unlock.
  QTest::keyClick(Find<QLineEdit>("EditPassword"), Qt::Key_Enter);
  EXPECT_FALSE(Locked());
  EXPECT_TRUE(ui_.messages.empty()) << "no reconnect, so no \"Database already connected\": " << ui_.texts().front();
  EXPECT_EQ(CurrentSettings.MaxThreads, 5);
  EXPECT_EQ(ContactNames(), std::vector<std::string>{"Anna"});
}

TEST_F(StartUpTest, ASettingThatDoesNotParseIsShownAndTheProgramStaysLocked) {
  // Builds the same key as the program: the file key followed by the password, cut to the longest
  // length the cipher takes. With another key the settings could not be read, and the test would
  // show a wrong password instead of a bad value.
  const std::string fileKey = (std::string(build::SettingsFileKey) + kDefault).substr(0, TCrypt::kMaxTextBytes);
  IniText plain = IniText::Parse(TCrypt::DecryptBytes(fileKey, ReadFileBytes(kSettingsFileName)));
  // The space inside the number is what stops it from parsing. The other settings are kept, so the
  // failure can only come from this one.
  plain.Write("Settings", "EmailPort", "2 5");
  WriteFileBytes(kSettingsFileName, TCrypt::EncryptBytes(fileKey, plain.Serialize()));

  Start();
  EXPECT_TRUE(Locked());
  EXPECT_TRUE(ProgramLocked);
  ASSERT_EQ(ui_.messages.size(), 1u);
  // Looks only for the quoted value, so the rest of the message may change without breaking the
  // test.
  EXPECT_NE(ui_.messages[0].text.find("\"2 5\""), std::string::npos) << ui_.messages[0].text;
  // The settings are read before the store is opened, so a failure there must leave no database
  // behind.
  EXPECT_FALSE(std::filesystem::exists("data.db"));
}

TEST_F(StartUpTest, AMissingSettingsFileKeepsTheProgramLocked) {
  std::filesystem::remove(kSettingsFileName);
  Start();
  EXPECT_TRUE(Locked());
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{"File IO error"});
  ui_.clear();
  TypePassword(kDefault);
  Click("BitBtnActivate");
  // The right password cannot help, since there is no file to try it on. The unlock reports the
  // read error first and then treats the attempt as failed.
  EXPECT_EQ(ui_.texts(), (std::vector<std::string>{"File IO error", "Wrong password"}));
  EXPECT_TRUE(Locked());
}

TEST_F(StartUpTest, ClosingTheWindowClosesTheStoreEvenWhileLocked) {
  Start();
  Click("BitBtnLockProgram");
  // The spy must be connected before the close, because it counts only signals sent after it is
  // made.
  QSignalSpy closed(form.get(), &TFormMain::Closed);
  EXPECT_TRUE(form->close());
  // Locking leaves the store open, so the close has to end the connection even though the panel is
  // still shown.
  EXPECT_FALSE(TSqliteDB::IsConnected());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(StartUpTest, ShowingAgainAfterTheSendWindowRunsNoStartUp) {
  Start();
  form->hide();
  // Must be set before show, which would otherwise run the start-up sequence again on a store that
  // is already connected.
  ReturnFromSendMessage = true;
  form->show();
  EXPECT_FALSE(Locked());
  EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
}  // namespace tolvane::test
