// Start-up, the lock panel and the unlock sequence.
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <random>

#include "build_settings.h"
#include "common/cipher.h"
#include "common/ini.h"
#include "gui/main_window_fixture.h"
#include "gui/search_widget.h"
#include "settings/settings_store.h"
#include "store/contact.h"
#include "store/database.h"
#include "support/memory_scan.h"

namespace tolvane::test {
namespace {

// The tests that leave this password in force expect start() to open the program by itself. Those
// built on LockedStartTest replace it with kChanged, so the try made at start-up no longer fits
// and the lock panel stays.
const std::string kDefault{build::DefaultProgramPassword};
const std::string kChanged = "correct horse";

using StartUpTest = MainWindowTest;

TEST_F(StartUpTest, FirstStartCreatesTheStoreAndOpensWithoutTheLockPanel) {
  ASSERT_FALSE(std::filesystem::exists("data.db"));
  start();
  EXPECT_TRUE(std::filesystem::exists("data.db"));
  EXPECT_FALSE(locked());
  EXPECT_FALSE(form->isLocked());
  EXPECT_EQ(categoryNames(), std::vector<std::string>{"General"});
  EXPECT_EQ(contactsCaption(), "Contacts in the 'General' category");
  EXPECT_EQ(form->currentCategoryName(), "General");
  EXPECT_EQ(form->currentCategoryId(), 1);
  // GoogleTest evaluates the streamed operand only when the check fails, so front() is not reached
  // on an empty list. The same pattern is used throughout these tests to show the first unexpected
  // message.
  EXPECT_TRUE(m_ui.messages.empty()) << m_ui.texts().front();
}

TEST_F(StartUpTest, DotIsTheDecimalSeparatorWhateverTheLocale) {
  // German writes 0.056 with a comma. Set before start(), it makes the checks below pass only if
  // start-up puts another default in place, since QLocale() without arguments is a copy of the
  // process-wide default.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  start();
  EXPECT_EQ(QLocale().toString(0.056), "0.056");
  EXPECT_EQ(QLocale().toDouble(QStringLiteral("0.056")), 0.056);
}

// Sets a new program password through the core and restarts the program.
class LockedStartTest : public MainWindowTest {
protected:
  // Leaves a store holding one contact, a settings file sealed under kChanged and a running
  // program that could not open it. Anna Smith is the proof used later: seeing her after an unlock
  // means that this same store was opened. A fatal failure in here keeps the test body from
  // running.
  void SetUp() override {
    start();
    addContact("Anna", "Smith");
    ASSERT_NO_THROW(session->changeProgramPassword(kDefault, kChanged));
    restart();
    // Drops whatever was recorded up to here, so that each test counts the messages of its own
    // steps.
    m_ui.clear();
  }
};

TEST_F(LockedStartTest, AfterAPasswordChangeTheNextStartIsLocked) {
  EXPECT_TRUE(locked());
  EXPECT_TRUE(form->isLocked());
  EXPECT_TRUE(m_ui.messages.empty());
  EXPECT_FALSE(store().isConnected());
  EXPECT_TRUE(categoryNames().empty());
  EXPECT_EQ(form->focusWidget(), find<QLineEdit>("passwordEdit"));
  EXPECT_FALSE(find<QWidget>("mainPanel")->isEnabled()) << "controls behind the panel must be out of reach";
}

// A user who types at once, while the password in force is still tried:
// nothing typed is lost, and Enter pressed then unlocks once that try ends.
TEST_F(LockedStartTest, APasswordTypedWhileTheFirstShowTriesIsKeptAndUsed) {
  // The window is built over *session, so it is destroyed first; the assignment to session below
  // frees the old object. The pair is made by hand because the test has to act while the first try
  // is still running.
  form->close();
  form.reset();
  session = std::make_unique<Session>(m_dir.path(), kMinKeyCost);
  form = std::make_unique<MainWindow>(*session);
  // Attached before show(), which starts the first try, so that the end of that try is counted
  // along with the end of the second.
  QSignalSpy finished(form.get(), &MainWindow::unlockFinished);
  form->show();
  ASSERT_TRUE(form->unlockRunning());
  auto* edit = find<QLineEdit>("passwordEdit");
  ASSERT_TRUE(edit->isEnabled());
  QTest::keyClicks(edit, QString::fromStdString(kChanged));
  QTest::keyClick(edit, Qt::Key_Return);
  // Still zero here means that both the typing and the Enter fell within the first try, which is
  // the case under test.
  ASSERT_EQ(finished.count(), 0);
  EXPECT_EQ(edit->text().toStdString(), kChanged) << "the typed text waits for the first try to end";
  // Two ends are expected: first the try of the password in force, which no longer fits, then the
  // try of the typed one, started by the Enter that was held back.
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 30000)) << finished.count();
  waitForUnlock();
  EXPECT_FALSE(locked());
  // The first try did fail, yet nothing was shown: a password in force that does not fit leads to
  // the lock panel without a message.
  EXPECT_TRUE(m_ui.messages.empty()) << m_ui.texts().front();
  EXPECT_EQ(column(contactList(), 1), std::vector<std::string>{"Smith"});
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
    // A fresh start for every row. Without it the last row would find the program already unlocked
    // by the row before it.
    restart();
    m_ui.clear();
    typePassword(attempt.password);
    if (attempt.byEnter) {
      // The key press returns while the password is still being checked, so the result has to be
      // waited for. After the fixture's click() in the other branch no wait follows, and the
      // checks below rely on the unlock being over by then.
      QTest::keyClick(find<QLineEdit>("passwordEdit"), Qt::Key_Return);
      waitForUnlock();
    } else {
      click("activateButton");
    }
    EXPECT_EQ(locked(), !attempt.unlocks);
    EXPECT_EQ(form->isLocked(), !attempt.unlocks);
    if (attempt.unlocks) {
      EXPECT_TRUE(m_ui.messages.empty());
      EXPECT_EQ(categoryNames(), std::vector<std::string>{"General"});
      EXPECT_EQ(contactNames(), std::vector<std::string>{"Anna"});
      EXPECT_EQ(session->programPassword(), kChanged);
      EXPECT_TRUE(find<QWidget>("mainPanel")->isEnabled());
    } else {
      EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"Wrong password"});
      EXPECT_TRUE(categoryNames().empty());
      // After a failed try the session still holds the password it tried at start-up, not the one
      // that was typed.
      EXPECT_EQ(session->programPassword(), kDefault) << "a wrong password must not become the program's";
    }
  }
}

TEST_F(LockedStartTest, UnlockByActivateNeverCreatesAMissingStore) {
  // The store is closed while the program is locked, so its file can be taken away between the
  // start and the unlock. A start that opens by itself creates a missing store; an unlock from the
  // panel must report it instead.
  std::filesystem::remove("data.db");
  typePassword(kChanged);
  click("activateButton");
  // Both messages are expected, in this order: the file was not found, and therefore nothing is
  // connected. The panel still goes away, because the password was right.
  EXPECT_EQ(m_ui.texts(), (std::vector<std::string>{"Database not found", "DB not connected"}));
  EXPECT_FALSE(std::filesystem::exists("data.db"));
  EXPECT_FALSE(locked()) << "the password fitted; only the store is missing";
  EXPECT_TRUE(categoryNames().empty());
  EXPECT_TRUE(contactNames().empty());
}

TEST_F(StartUpTest, LockingClosesTheStoreEmptiesTheListsWipesTheSecretsAndUnlockingReloadsThem) {
  start();
  addContact("Anna", "Smith");
  refill();
  checkContact("Anna");
  session->settings().smtpPassword = "mail-secret";
  session->settings().maxThreads = 5;
  ASSERT_TRUE(session->saveSettings(kDefault));
  // Changed in memory only, while the file keeps the 5 saved above. Reading 5 after the unlock
  // shows that the settings came from the file again and were not simply left in the session.
  session->settings().maxThreads = 2;
  QSignalSpy programLocked(form.get(), &MainWindow::programLocked);

  // Text left in the box must not survive the lock; otherwise the next click on the button would
  // try it.
  find<QLineEdit>("passwordEdit")->setText("left over");
  click("lockProgramButton");
  EXPECT_TRUE(locked());
  EXPECT_TRUE(form->isLocked());
  EXPECT_EQ(programLocked.count(), 1);
  EXPECT_TRUE(find<QLineEdit>("passwordEdit")->text().isEmpty());
  EXPECT_EQ(form->focusWidget(), find<QLineEdit>("passwordEdit"));
  EXPECT_FALSE(store().isConnected());
  EXPECT_TRUE(categoryNames().empty());
  EXPECT_TRUE(contactNames().empty());
  EXPECT_TRUE(session->programPassword().empty());
  EXPECT_TRUE(session->databaseKey().empty());
  EXPECT_TRUE(session->settings().smtpPassword.empty());
  // The same call succeeded before the lock. Now the database key is wiped from the session, so
  // the save has to be refused and the file left as it was.
  EXPECT_FALSE(session->saveSettings(kDefault)) << "a save while locked would lose the database key";

  m_ui.clear();
  click("activateButton");  // the password box was emptied by the lock
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"Wrong password"});
  EXPECT_TRUE(locked());

  m_ui.clear();
  typePassword(kDefault);
  // Key_Enter is the keypad's key, Key_Return the main one. The other tests press Return, so this
  // one covers the second way.
  QTest::keyClick(find<QLineEdit>("passwordEdit"), Qt::Key_Enter);
  waitForUnlock();
  EXPECT_FALSE(locked());
  EXPECT_TRUE(m_ui.messages.empty()) << m_ui.texts().front();
  EXPECT_TRUE(store().isConnected());
  EXPECT_EQ(session->settings().maxThreads, 5);
  EXPECT_EQ(session->settings().smtpPassword, "mail-secret");
  EXPECT_EQ(contactNames(), std::vector<std::string>{"Anna"});
}

// What the window showed of the contacts, searched for, sorted and removed
// is gone from memory once locked.
TEST_F(StartUpTest, AfterALockNoContactTextIsLeftInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps copies of freed blocks this scan would count";
#endif
  start();
  // Short, so that the test's own copies stay on its stack.
  char texts[][12] = {"Vq3nard", "Oxbel9k", "Ulm4zar", "Tyvrak2", "Kessa8w", "Pold7ny"};
  // Each pair is a first name and a surname. The steps below send these texts through the places
  // that may keep a copy: the list, its sorting, the check marks, the search and its box, and a
  // removal.
  addContact(texts[0], texts[1]);
  addContact(texts[2], texts[3]);
  addContact(texts[4], texts[5]);
  refill();
  form->sortByColumn(MainWindow::kContactSurnameColumn);
  checkContact(texts[2]);
  auto* searchRow = form->findChild<SearchWidget*>();
  find<QLineEdit>("searchEdit")->setText(QString::fromLatin1(texts[0]));
  searchRow->searchNow();
  searchRow->resetSearch();
  find<QLineEdit>("searchEdit")->setText(QString::fromLatin1(texts[4]));
  searchRow->searchNow();
  checkContact(texts[4]);
  form->removeCheckedContacts();
  // The offer has to hold the removed contact's texts to be able to bring them back, so it is one
  // more place the lock must clear. Without an offer the scan would not cover it.
  ASSERT_TRUE(form->undoOffered());
  // Events still queued are delivered before each of the two scans, so that they look at a window
  // that has settled.
  QCoreApplication::processEvents();

  // The control for the zero expected later: a scan that could not find the texts while they are
  // in use would make that check pass for nothing.
  for (const char* text : texts) ASSERT_GT(occurrencesInMemory(text), 0) << text << ": the scan finds what is there";

  click("lockProgramButton");
  QCoreApplication::processEvents();
  for (const char* text : texts) EXPECT_EQ(occurrencesInMemory(text), 0) << text;
  // The size is taken from the row, 12 bytes; text is a pointer here, and its own size would be
  // that of a pointer.
  for (char* text : texts) std::memset(text, 0, sizeof texts[0]);
}

TEST_F(StartUpTest, ASettingThatDoesNotParseIsShownAndTheProgramStaysLocked) {
  // The file is opened with its real password, one value is changed, and it is sealed again with
  // the same header and key. It therefore still opens with kDefault, and the value is the only
  // thing wrong with it.
  const std::string bytes = readFileBytes(kSettingsFileName);
  const SettingsFileParts parts = splitSettingsFile(bytes, affordableKeyMemoryKiB());
  const std::string derivedKey = deriveSettingsKey(kDefault, parts.header);
  std::string text;
  ASSERT_EQ(unsealSettings(parts, derivedKey, text), Unsealing::Opened);
  IniText plain = IniText::parse(text);
  // A port with a space inside is not a number. The message is later searched for this value with
  // its quotes, so the user can see which text was rejected.
  plain.write("Settings", "EmailPort", "2 5");
  writeFileBytes(kSettingsFileName, sealSettings(parts.header, derivedKey, plain.serialize()));

  start();
  EXPECT_TRUE(locked());
  EXPECT_TRUE(form->isLocked());
  ASSERT_EQ(m_ui.messages.size(), 1u);
  EXPECT_NE(m_ui.messages[0].text.find("\"2 5\""), std::string::npos) << m_ui.messages[0].text;
  // Start-up stops at the settings, before it creates a store.
  EXPECT_FALSE(std::filesystem::exists("data.db"));
}

TEST_F(StartUpTest, AMissingSettingsFileKeepsTheProgramLocked) {
  std::filesystem::remove(kSettingsFileName);
  start();
  EXPECT_TRUE(locked());
  // Unlike a password that does not fit, a file that cannot be read is reported by the first show
  // already. The button then gives the same message, because the password was never the question.
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"File IO error"});
  m_ui.clear();
  typePassword(kDefault);
  click("activateButton");
  EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"File IO error"}) << "a missing file is no wrong password";
  EXPECT_TRUE(locked());
}

// Bytes that no marker fits, in a folder no build has sealed a settings file
// in, read as a file of the first form, which cannot tell damage from a wrong
// password: the third try says the file may be damaged and names it.
TEST_F(StartUpTest, ASettingsFileNoPasswordOpensIsCalledPossiblyDamagedAtTheThirdTry) {
  std::string bytes(600, '\0');
  // A fixed seed gives the same 600 bytes on every run, so the result does not vary. The cast
  // keeps the low eight bits of each number.
  std::mt19937 random(36);
  for (char& byte : bytes) byte = static_cast<char>(random());
  writeFileBytes(kSettingsFileName, bytes);
  start();
  EXPECT_TRUE(locked());
  // Three typed passwords give three messages, the third being the one about damage. The try made
  // by start() showed nothing and does not count towards the three.
  for (const char* password : {"first", "second", "third"}) {
    typePassword(password);
    click("activateButton");
  }
  EXPECT_EQ(m_ui.texts(), (std::vector<std::string>{"Wrong password", "Wrong password",
                                                    settingsMayBeDamagedMessage(session->settingsPath())}));
  EXPECT_NE(m_ui.texts().back().find(session->settingsPath()), std::string::npos);
  EXPECT_TRUE(locked());
}

// A damaged settings file is said to be damaged, at the first show and at
// every try on the lock panel, as tolvane-cli says it; never "Wrong password".
TEST_F(StartUpTest, EverySettingsFileProblemIsShownAsSuchAndNeverAsAWrongPassword) {
  const std::string good = readFileBytes(kSettingsFileName);
  std::string randomBytes(600, '\0');
  std::mt19937 random(36);
  for (char& byte : randomBytes) byte = static_cast<char>(random());
  // The header of the good file with only its cost replaced: 16 passes over 1024 * 1024 KiB, which
  // the expected message gives as 1024 MiB. The 64 letters used as a key need not fit anything,
  // since the row expects the cost to be the reason.
  SettingsHeader raised = splitSettingsFile(good, affordableKeyMemoryKiB()).header;
  raised.cost = {16, 1024 * 1024};
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"empty", "", "it is empty"},
      {"cut to one byte", good.substr(0, 1), "too short to hold any settings"},
      {"random bytes where a sealed file was", randomBytes, "lost the header"},
      {"a cost raised to 16 passes over 1 GiB", sealSettings(raised, std::string(64, 'A'), "[Settings]\n"),
       "(16 passes over 1024 MiB)"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(kSettingsFileName, c.bytes);
    // The mark makes the difference to the test before. Its 600 random bytes, from the same seed,
    // were taken for a wrong password in a folder without a mark; with one, the same bytes are
    // known to have lost their header.
    writeFileBytes(kSettingsFormMarkName, "");
    // Cleared before the restart, not after it as elsewhere, because the first show's message
    // counts too: one from the show and two from the typed passwords make the three expected
    // below.
    m_ui.clear();
    restart();
    EXPECT_TRUE(locked());
    typePassword(kDefault);
    click("activateButton");
    typePassword("another");
    click("activateButton");
    ASSERT_EQ(m_ui.messages.size(), 3u) << ::testing::PrintToString(m_ui.texts());
    for (const auto& message : m_ui.messages) {
      EXPECT_EQ(message.kind, MessageKind::Error);
      EXPECT_NE(message.text.find(session->settingsPath()), std::string::npos) << message.text;
      EXPECT_NE(message.text.find(c.reason), std::string::npos) << message.text;
    }
    EXPECT_TRUE(locked());
    // Neither the start nor the tries may write to a damaged file; what is left in it has to stay
    // for the user.
    EXPECT_EQ(readFileBytes(kSettingsFileName), c.bytes);
  }
}

TEST_F(StartUpTest, TheWindowKeepsAnsweringWhileATypedPasswordIsChecked) {
  // A cost that takes a noticeable while to derive.
  SettingsFile::writeInitial(kSettingsFileName, kDefault, KeyCost{3, 64 * 1024});
  start();
  click("lockProgramButton");
  typePassword(kDefault);
  // The timer fires on the window thread, which can only happen while that thread's event loop
  // runs. One tick or more during the check therefore shows that the derivation was done
  // elsewhere.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(2);
  // A bare mouse click instead of the fixture's click(), so that the test gets control back while
  // the check is still running and can look at the busy window.
  QTest::mouseClick(button("activateButton"), Qt::LeftButton);
  ASSERT_TRUE(form->unlockRunning());
  EXPECT_TRUE(find<QProgressBar>("unlockProgress")->isVisible());
  EXPECT_FALSE(button("activateButton")->isEnabled());
  EXPECT_FALSE(find<QLineEdit>("passwordEdit")->isEnabled());
  EXPECT_TRUE(find<QLineEdit>("passwordEdit")->text().isEmpty()) << "the typed password stays in the box";
  waitForUnlock();
  EXPECT_GT(ticks, 0) << "the window thread waited for the derivation";
  EXPECT_FALSE(locked());
  EXPECT_FALSE(find<QProgressBar>("unlockProgress")->isVisible());
  EXPECT_EQ(categoryNames(), std::vector<std::string>{"General"});

  // Closed while a password is checked: the window waits for the worker, which finds no window to answer.
  click("lockProgramButton");
  typePassword(kDefault);
  QTest::mouseClick(button("activateButton"), Qt::LeftButton);
  form->close();
  form.reset();
  // Delivers whatever the worker may have queued before it ended. Anything still aimed at the
  // destroyed window would come to light here.
  QCoreApplication::processEvents();
}

// The first show tries the password in force off the window thread too: at a
// high cost the window is up at once, busy, and unlocks when the key is there.
TEST_F(StartUpTest, TheFirstShowUnlocksOffTheWindowThread) {
  SettingsFile::writeInitial(kSettingsFileName, kDefault, KeyCost{4, 256 * 1024});
  // Built by hand instead of with start(), after which the other tests find the unlock already
  // done. Here the state between show() and the result is what matters.
  form = std::make_unique<MainWindow>(*session);
  QSignalSpy finished(form.get(), &MainWindow::unlockFinished);
  form->show();
  ASSERT_TRUE(form->unlockRunning());
  EXPECT_TRUE(locked());
  EXPECT_TRUE(find<QProgressBar>("unlockProgress")->isVisible());
  EXPECT_FALSE(button("activateButton")->isEnabled());
  // The banner about the default password waits for the outcome: hidden while the try runs,
  // visible below once that password has opened the program.
  EXPECT_FALSE(find<QWidget>("defaultPasswordBanner")->isVisible());
  EXPECT_FALSE(std::filesystem::exists("data.db"));
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(form->unlockRunning());
  EXPECT_FALSE(locked());
  EXPECT_FALSE(find<QProgressBar>("unlockProgress")->isVisible());
  EXPECT_TRUE(form->defaultPasswordInForce());
  EXPECT_TRUE(find<QWidget>("defaultPasswordBanner")->isVisible());
  EXPECT_EQ(categoryNames(), std::vector<std::string>{"General"});
  EXPECT_TRUE(m_ui.messages.empty()) << m_ui.texts().front();
}

// The screen locking while the first show's password is checked: the window
// stays locked and the key just derived goes with the other secrets.
TEST_F(StartUpTest, ALockAskedWhileThePasswordIsCheckedWins) {
  // This first start completes and creates the store, so the second session below has something it
  // could open. That it stays closed is then due to the lock alone.
  start();
  form->close();
  form.reset();
  session = std::make_unique<Session>(m_dir.path(), kMinKeyCost);
  form = std::make_unique<MainWindow>(*session);
  form->show();
  ASSERT_TRUE(form->unlockRunning());
  // The password being checked is the right one, so without the request this try would unlock. The
  // request has to outlast the check and win over its success.
  form->requestLock(LockTrigger::Automatic);
  waitForUnlock();
  EXPECT_TRUE(locked());
  EXPECT_FALSE(store().isConnected());
  EXPECT_TRUE(session->programPassword().empty());
  EXPECT_TRUE(m_ui.messages.empty()) << m_ui.texts().front();

  // The request must be used up by the one try it stopped; if it were kept, the right password
  // would be refused here as well.
  typePassword(kDefault);
  click("activateButton");
  EXPECT_FALSE(locked()) << "the next unlock is not refused";
  EXPECT_EQ(categoryNames(), std::vector<std::string>{"General"});
}

TEST_F(StartUpTest, ClosingTheWindowClosesTheStoreEvenWhileLocked) {
  start();
  click("lockProgramButton");
  QSignalSpy closed(form.get(), &MainWindow::closed);
  // close() returns true only if the window accepts it, so being locked must not hold it back. The
  // signal is expected once, and no question or message on the way.
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(store().isConnected());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(StartUpTest, ShowingAgainAfterTheSendWindowRunsNoStartUp) {
  start();
  form->hide();
  // Set before show(), because show() is where start-up begins. The checks follow without a wait,
  // and the program has to be unlocked at that very moment.
  form->markReturnFromSendMessage();
  form->show();
  EXPECT_FALSE(locked());
  EXPECT_TRUE(m_ui.messages.empty());
}

}  // namespace
}  // namespace tolvane::test
