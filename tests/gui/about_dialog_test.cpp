/*
 * Drives the About dialog through its real widgets and compares exact texts, opened addresses and
 * message boxes with what is expected. The fixture installs a recording user interface, opens the
 * dialog on chosen sources and finds widgets by object name. The version check runs on a thread of
 * its own and hands its result to the window thread, so the tests must serve Qt events for a box
 * to appear. Loopback servers stand in for the maker's site: some reply, some stay silent, and one
 * port refuses. The last tests close the window in the middle of a check, where a wrong order of
 * waiting would hang.
 */
#include "gui/about_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "gui/qt_ui.h"
#include "gui/version_answer.h"
#include "support/recording_ui.h"
#include "update/loopback_http_server.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;
using test::httpReply;
using test::LoopbackHttpServer;
using test::RecordedMessage;

// Used both as the address handed to presentVersionResult and as the address the dialog itself
// must open. The host comes from the build settings, so a build with another host needs no change
// here.
const std::string kProductPage = "http://" + std::string(build::MakerHost) + "/RozezodErizu/SoftwareTolvane.php";
// Only the start of the message: the error text follows directly, as in kOffline + "404 Not
// found". Where the error wording is not fixed, the tests check just this start.
const std::string kOffline = "You are Offline. Connect to internet and retry. Error : ";

// The separator goes in front of a line once there is text before it, so {"a", "b"} gives "a\r\nb"
// with no line break at the end. An empty list gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

// Compared character for character once joined, so trailing spaces, as after "encrypted too.", are
// part of what is expected.
const std::vector<std::string> kDescriptionLines = {
    "Tolvane is a free secure contact organizer.",
    "All your data is stored into an encrypted database.",
    "The program settings are encrypted too. ",
    "You can categorize, search, export, import,",
    "send bulk emails and SMS your contacts.",
    "Tolvane use Betamax providers like",
    std::string(build::DefaultSmsProvider) + " in order to send SMS",
};

// Trailing and doubled spaces count here too. The password and the host are taken from the build
// settings, so the label has to show the values this build really uses.
const std::vector<std::string> kUsageLines = {
    "a) Create categories",
    "First of all create your contact's categories by",
    "using the 'Add' button into the 'Categories' panel.",
    "Notice that all your contacts will be added to the ",
    "'General' category too.",
    "The 'General' category can not be deleted.",
    "b) Add contacts",
    "Select the category that you want to add your contacts.",
    "Press the 'Add' button under the 'Contacts' panel.",
    "Fill the contact form and press the 'Add' button  to",
    "save your contact.",
    "c) Configure the program",
    "Use the 'Settings' to define a program password,",
    "the email and the SMS settings",
    "The default program password is " + std::string(build::DefaultProgramPassword) + ".",
    "By using the default password the program starts",
    "unlocked. (Not recommended)",
    "Set your password and make sure you remember it.",
    "The program will ask your password every time that",
    "starts. Use the 'Lock' button in order to ",
    "lock (secure) the program",
    "d) More options",
    "You can easily modify or remove categories ",
    "and contacts using the dedicated buttons.",
    "Use the search option at the top to search your",
    "contacts from a selected category.",
    "If you want to search from all of your contacts just. ",
    "select the 'General' category. ",
    "Check your contacts that you want to contact ",
    "and press the 'Send message' option. ",
    "Using the send form you can send bulk SMS and emails.",
    "You can import a lot of contacts at once using CSV.",
    "More info can be found at the official website.",
    "(" + std::string(build::MakerHost) + ").",
    "Export your contacts using the export button.",
};

// Records like the test recorder, but hands work to the window thread the way
// the program does, and notes whether each box was raised on that thread.
class WindowThreadUi final : public UserInterface {
public:
  // Members are built in the order they are declared and m_previous comes last, so the recorder
  // and the flag are ready before setUi makes this object reachable. What setUi returns is kept to
  // be put back by the destructor.
  WindowThreadUi() : m_previous(setUi(this)) {}
  // Runs before the members are destroyed, so the recorder still exists while this object is the
  // installed interface.
  ~WindowThreadUi() override { setUi(m_previous); }
  WindowThreadUi(const WindowThreadUi&) = delete;
  WindowThreadUi& operator=(const WindowThreadUi&) = delete;

  void showMessage(MessageKind kind, const std::string& text) override {
    noteThread();
    recorder.showMessage(kind, text);
  }
  bool askYesNo(const std::string& title, const std::string& text) override {
    noteThread();
    return recorder.askYesNo(title, text);
  }
  // The checking thread's work passes through here. Were it run in place, its boxes would be
  // raised on the checking thread and noteThread would turn the flag false.
  void runOnWindowThread(const std::function<void()>& work) override { runOnQtWindowThread(work); }
  void openUrl(const std::string& url) override { recorder.openUrl(url); }

  test::RecordingUi recorder;
  // Turns false at the first box raised elsewhere and stays so; clearing the recorder does not
  // reset it, so in a loop it speaks for the cases so far. It is also true when no box was raised,
  // which is why tests check the recorded boxes beside it. Opening an address is not noted.
  bool allOnWindowThread = true;

private:
  void noteThread() { allOnWindowThread = allOnWindowThread && QThread::currentThread() == qApp->thread(); }
  UserInterface* m_previous;
};

class AboutDialogTest : public ::testing::Test {
protected:
  void SetUp() override { test::bypassProxies(); }

  // Calling this again replaces the dialog: the new one is built first, then the old one is
  // destroyed by the assignment. The dialog must be shown, because isVisible() is false for a
  // child of a hidden window.
  void open(AboutSources sources = buildAboutSources()) {
    dialog = std::make_unique<AboutDialog>(std::move(sources));
    dialog->show();
  }
  // The window with its check pointed at a loopback server.
  void openAgainst(const LoopbackHttpServer& server, update::FetchLimits limits = {}) {
    // The empty second member is the donation page, which these tests do not need. The server has
    // to outlive the check, so tests create it before calling this and wait for the check or close
    // the dialog before it goes.
    open({update::VersionSource{"127.0.0.1", server.port(), std::string(update::kVersionPagePath), limits,
                                test::loopbackCaFile()},
          {}});
  }

  template <typename T>
  T* find(const char* name) const {
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    // An ASSERT would not compile here, since it returns nothing and this method returns a
    // pointer. The name is printed so that a renamed widget can be told from the others.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  std::string labelText(const char* name) const { return find<QLabel>(name)->text().toStdString(); }
  // The event goes straight to the middle of the widget, so a label scrolled out of view can be
  // clicked as well. The handler has run by the time this returns.
  void click(const char* name) const { QTest::mouseClick(find<QWidget>(name), Qt::LeftButton); }
  QPushButton* checkButton() const { return find<QPushButton>("checkVersionButton"); }
  // Clicks "Check version" and waits until the check has ended.
  void checkAndWait() const {
    click("checkVersionButton");
    // Without this check the wait below would end at once if the click had started nothing, and
    // tests that expect no box would pass for the wrong reason.
    EXPECT_FALSE(checkButton()->isEnabled());
    // Waiting this way serves events, which lets the result reach the window thread. Tests read
    // the recorder as soon as this returns, so the box has to be recorded by the time the button
    // comes back.
    EXPECT_TRUE(QTest::qWaitFor([this] { return checkButton()->isEnabled(); }, 30'000));
  }

  // Declared before the dialog, so destroyed after it: a dialog closing at the end of a test still
  // finds this interface installed.
  WindowThreadUi ui;
  std::unique_ptr<AboutDialog> dialog;
};

// One fetch result and the complete set of boxes and addresses it may cause; an empty list means
// that nothing of that kind may happen.
struct PresentCase {
  const char* name;
  update::FetchResult result;
  std::optional<bool> answer;  // to the update question
  std::vector<RecordedMessage> messages;
  std::vector<std::string> questions;
  std::vector<std::string> openedUrls;
};

// Versions are compared as exact text: against "1.0", the page "1.0\n" counts as an update, and
// its line break shows up in the question as "1.0\n\rUpdate Now ?". The error is matched as
// exactly: "404 Not Found" means the server is down, while "404 Not found" falls to the offline
// message.
TEST(PresentVersionResult, ShowsOneBoxPerOutcomeAndOpensOnlyOnYes) {
  const auto info = [](const std::string& text) { return RecordedMessage{MessageKind::InformationDefaultTitle, text}; };
  const std::vector<PresentCase> cases = {
      {"same version", {true, "1.0", {}}, {}, {{MessageKind::Plain, "No updates found."}}, {}, {}},
      {"empty page says nothing", {true, "", {}}, {}, {}, {}, {}},
      {"line break makes it differ",
       {true, "1.0\n", {}},
       false,
       {},
       {"Update Found. Version :1.0\n\rUpdate Now ?"},
       {}},
      {"Yes opens the product page",
       {true, "1.1", {}},
       true,
       {},
       {"Update Found. Version :1.1\rUpdate Now ?"},
       {kProductPage}},
      {"page missing",
       {false, {}, "404 Not Found"},
       {},
       {info("Server Down. Retry later. Error : 404 Not Found")},
       {},
       {}},
      {"other 404 wording", {false, {}, "404 Not found"}, {}, {info(kOffline + "404 Not found")}, {}, {}},
      {"no connection",
       {false, {}, "Could not resolve host: tolvane.example.org"},
       {},
       {info(kOffline + "Could not resolve host: tolvane.example.org")},
       {},
       {}},
  };
  for (const PresentCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingUi ui;
    // Queued beforehand, because the question is asked and answered inside the call below.
    if (c.answer) ui.answerNext(*c.answer);
    presentVersionResult(c.result, "1.0", kProductPage);
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_EQ(ui.questions, c.questions);
    EXPECT_EQ(ui.openedUrls, c.openedUrls);
  }
}

TEST_F(AboutDialogTest, ShowsTheTextsOnceAtEveryShowing) {
  open();
  EXPECT_EQ(dialog->windowTitle().toStdString(), "About box");
  EXPECT_EQ(labelText("headerLabel"), "Tolvane    ver.");
  EXPECT_EQ(labelText("versionLabel"), build::Version);
  EXPECT_EQ(labelText("aboutHeadingLabel"), "About :");
  EXPECT_EQ(labelText("usageHeadingLabel"), "Usage :");
  EXPECT_EQ(labelText("specialThanksHeadingLabel"), "Special thanks :");
  EXPECT_EQ(labelText("madeByLabel"), "Made by Brenmoor");
  EXPECT_EQ(checkButton()->text().toStdString(), "Check version");
  EXPECT_EQ(find<QPushButton>("visitButton")->text().toStdString(), "Visit " + std::string(build::MakerHost));

  // The second round catches texts that are appended at each showing rather than set, which would
  // then appear twice.
  for (int showing = 1; showing <= 2; ++showing) {
    SCOPED_TRACE(showing);
    EXPECT_EQ(labelText("aboutInfoLabel"), joined(kDescriptionLines));
    EXPECT_EQ(labelText("usageInfoLabel"), joined(kUsageLines));
    dialog->hide();
    dialog->show();
  }
}

TEST_F(AboutDialogTest, TheTextColumnScrollsDownToTheCredits) {
  open();
  // Lets pending layout events run, so that the heights and positions read below are settled.
  QTest::qWait(0);
  const auto* panel = find<QScrollArea>("textPanel");
  // Content taller than the visible part is what gives the column something to scroll.
  EXPECT_GT(panel->widget()->height(), panel->viewport()->height());
  const QWidget* usage = find<QWidget>("usageInfoLabel");
  // y() is relative to the parent widget, so this comparison holds only while both widgets share a
  // parent.
  EXPECT_GT(find<QWidget>("specialThanksPanel")->y(), usage->y() + usage->height());
}

struct Link {
  const char* name;
  std::string url;
};

TEST_F(AboutDialogTest, EveryCreditLinkOpensItsSite) {
  const std::vector<Link> links = {
      {"gccLabel", "https://gcc.gnu.org/"},
      {"cmakeLabel", "https://cmake.org/"},
      {"sqliteLabel", "https://www.sqlite.org/"},
      {"sqlcipherLabel", "https://www.zetetic.net/sqlcipher/"},
      {"opensslLabel", "https://www.openssl.org/"},
      {"libcurlLabel", "https://curl.se/libcurl/"},
      {"pugixmlLabel", "https://pugixml.org/"},
      {"qtLabel", "https://www.qt.io/"},
      {"debhelperLabel", "https://salsa.debian.org/debian/debhelper"},
      {"dpkgLabel", "https://wiki.debian.org/Teams/Dpkg"},
      {"appstreamLabel", "https://www.freedesktop.org/wiki/Distributions/AppStream/"},
      {"iconNamingLabel", "https://www.freedesktop.org/wiki/Standards/"},
      {"licenceLabel", "https://www.gnu.org/licenses/gpl-3.0.html"},
  };
  open();
  for (const Link& link : links) {
    SCOPED_TRACE(link.name);
    // Starts each link from an empty record, so the comparison below also shows that one click
    // opens exactly one address.
    ui.recorder.clear();
    click(link.name);
    EXPECT_EQ(ui.recorder.openedUrls, std::vector<std::string>{link.url});
    EXPECT_EQ(find<QLabel>(link.name)->cursor().shape(), Qt::PointingHandCursor);
  }
}

TEST_F(AboutDialogTest, HeadingsAndPlainEntriesDoNothing) {
  open();
  const char* const inert[] = {"compilerHeadingLabel", "librariesHeadingLabel", "packagingHeadingLabel",
                               "iconsHeadingLabel",    "testersHeadingLabel",   "ownIconsLabel",
                               "reportersLabel",       "aboutHeadingLabel",     "usageInfoLabel",
                               "licenceHeadingLabel"};
  for (const char* name : inert) click(name);
  EXPECT_TRUE(ui.recorder.openedUrls.empty());
}

// The whole set must match, so a credit added to or dropped from the panel fails until it is
// changed here too. Order and repeated texts are not checked, as a set keeps neither.
TEST_F(AboutDialogTest, CreditsNameNoOneButTheProjectsAndTheReporters) {
  open();
  std::set<std::string> texts;
  for (const QLabel* label : find<QWidget>("specialThanksPanel")->findChildren<QLabel*>())
    texts.insert(label->text().toStdString());
  const std::set<std::string> expected = {"Compiler / build",
                                          "GCC",
                                          "CMake",
                                          "Libraries",
                                          "SQLite",
                                          "SQLCipher ",
                                          "OpenSSL",
                                          "libcurl",
                                          "pugixml",
                                          "Qt",
                                          "Packaging",
                                          "debhelper",
                                          "dpkg",
                                          "AppStream",
                                          "Icons",
                                          "freedesktop.org icon names",
                                          "Tolvane's own icons",
                                          "Testers",
                                          "Everyone who reports a problem",
                                          "Licence",
                                          "GNU GPL, version 3 or later"};
  EXPECT_EQ(texts, expected);
}

TEST_F(AboutDialogTest, VisitOpensTheProductPage) {
  open();
  click("visitButton");
  EXPECT_EQ(ui.recorder.openedUrls, std::vector<std::string>{kProductPage});
}

TEST_F(AboutDialogTest, DonationPictureOnlyWithADonationPage) {
  open({update::makerVersionSource(), ""});
  EXPECT_FALSE(find<QLabel>("donateLabel")->isVisible());

  open({update::makerVersionSource(), "https://donate.example/tolvane"});
  auto* picture = find<QLabel>("donateLabel");
  EXPECT_TRUE(picture->isVisible());
  EXPECT_FALSE(picture->pixmap().isNull());
  click("donateLabel");
  EXPECT_EQ(ui.recorder.openedUrls, std::vector<std::string>{"https://donate.example/tolvane"});
}

// Passes with or without a donation page in the build; it ties what the dialog shows to the
// setting.
TEST_F(AboutDialogTest, TheProgramsDonationPictureFollowsTheBuildSetting) {
  open();
  EXPECT_EQ(find<QLabel>("donateLabel")->isVisible(), !build::DonationUrl.empty());
}

TEST_F(AboutDialogTest, CheckFindsTheSameVersion) {
  LoopbackHttpServer server(httpReply("200 OK", std::string(build::Version)));
  openAgainst(server);
  checkAndWait();
  EXPECT_EQ(ui.recorder.messages, (std::vector<RecordedMessage>{{MessageKind::Plain, "No updates found."}}));
  EXPECT_TRUE(ui.allOnWindowThread);
  ASSERT_EQ(server.requests().size(), 1u);
  // The space after the path ends it, so a query or a longer path would not match.
  EXPECT_TRUE(server.requests()[0].starts_with("GET /RozezodErizu/Versions/TolvaneVersion.html "));
}

// The first case serves the build's own version plus a line break, which still differs and so asks
// the question.
TEST_F(AboutDialogTest, UpdateQuestionOpensTheProductPageOnlyOnYes) {
  struct Case {
    const char* name;
    std::string page;
    bool yes;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {"line break after the same version, Yes", std::string(build::Version) + "\n", true, {kProductPage}},
      {"newer version, No", "9.9", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.recorder.clear();
    LoopbackHttpServer server(httpReply("200 OK", c.page));
    openAgainst(server);
    // Has to come before the check starts, because the question is raised while checkAndWait
    // serves events.
    ui.recorder.answerNext(c.yes);
    checkAndWait();
    EXPECT_EQ(ui.recorder.questions, std::vector<std::string>{"Update Found. Version :" + c.page + "\rUpdate Now ?"});
    EXPECT_EQ(ui.recorder.openedUrls, c.opened);
    EXPECT_TRUE(ui.recorder.messages.empty());
    EXPECT_TRUE(ui.allOnWindowThread);
  }
}

// For the empty page no box appears at all; only the button coming back shows that the check has
// ended. A 500 reply gets the offline text, although a server did answer.
TEST_F(AboutDialogTest, FailuresAndAnEmptyPage) {
  struct Case {
    const char* name;
    std::string reply;
    std::vector<RecordedMessage> messages;
  };
  const auto info = [](const std::string& text) { return RecordedMessage{MessageKind::InformationDefaultTitle, text}; };
  const std::vector<Case> cases = {
      {"empty page", httpReply("200 OK", ""), {}},
      {"page missing", httpReply("404 Not Found", "gone"), {info("Server Down. Retry later. Error : 404 Not Found")}},
      {"server error", httpReply("500 Internal Server Error", ""), {info(kOffline + "500 Internal Server Error")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.recorder.clear();
    LoopbackHttpServer server(c.reply);
    openAgainst(server);
    checkAndWait();
    EXPECT_EQ(ui.recorder.messages, c.messages);
    EXPECT_TRUE(ui.recorder.questions.empty());
  }
}

TEST_F(AboutDialogTest, RefusedConnectionSaysOffline) {
  // Held for the whole test, so the port is still the refusing one when the check connects.
  test::RefusingPort port;
  open({update::VersionSource{
            "127.0.0.1", port.port(), std::string(update::kVersionPagePath), {}, test::loopbackCaFile()},
        {}});
  checkAndWait();
  ASSERT_EQ(ui.recorder.messages.size(), 1u);
  EXPECT_EQ(ui.recorder.messages[0].kind, MessageKind::InformationDefaultTitle);
  EXPECT_TRUE(ui.recorder.messages[0].text.starts_with(kOffline)) << ui.recorder.messages[0].text;
}

TEST_F(AboutDialogTest, WindowStaysResponsiveWhileTheServerIsSilent) {
  LoopbackHttpServer server(std::nullopt);
  // The limits leave time for the clicks and checks below while the request is pending, and still
  // end the check well within the later wait of 30 seconds.
  openAgainst(server, {1000ms, 1500ms});
  click("checkVersionButton");
  // Once the server has seen the request, the check is known to be under way, so what follows
  // really happens during it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().empty(); }, 10'000));

  // The window serves other clicks while the check waits; the check button
  // stays off so that no second check starts.
  click("visitButton");
  EXPECT_EQ(ui.recorder.openedUrls, std::vector<std::string>{kProductPage});
  EXPECT_FALSE(checkButton()->isEnabled());
  EXPECT_TRUE(ui.recorder.messages.empty());

  // The button has to come back after a failure too, or the user could not retry.
  EXPECT_TRUE(QTest::qWaitFor([this] { return checkButton()->isEnabled(); }, 30'000));
  ASSERT_EQ(ui.recorder.messages.size(), 1u);
  EXPECT_TRUE(ui.recorder.messages[0].text.starts_with(kOffline)) << ui.recorder.messages[0].text;
  EXPECT_NE(ui.recorder.messages[0].text.find("timed out"), std::string::npos) << ui.recorder.messages[0].text;
  EXPECT_TRUE(ui.allOnWindowThread);
}

// With an hour's limits only abandoning the check can end it: a window that
// waited for the time-out when it closes would hang the test.
TEST_F(AboutDialogTest, ClosingTheWindowAbandonsTheCheck) {
  LoopbackHttpServer server(std::nullopt);
  openAgainst(server, {1h, 1h});
  click("checkVersionButton");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().empty(); }, 10'000));
  dialog.reset();
  // Serves events that were left behind, so that a box raised late would be recorded before the
  // check below.
  QTest::qWait(50);
  EXPECT_TRUE(ui.recorder.messages.empty());
}

// The answer has arrived and the checking thread waits for the window thread
// to take it when the window closes: the window must serve that hand-over
// (showing nothing) rather than wait for a thread that waits for it.
TEST_F(AboutDialogTest, ClosingWhileTheResultWaitsForTheWindow) {
  // A result taken in would raise the update question for 9.9, so an empty list of questions shows
  // that it was dropped.
  LoopbackHttpServer server(httpReply("200 OK", "9.9"));
  openAgainst(server);
  click("checkVersionButton");
  // Waits without serving events: served, they would take the result in
  // before the window closes.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(server.requests().empty());
  // The request having arrived does not mean that the reply has been read; this gives the checking
  // thread time to reach its hand-over. A plain sleep serves no events, so the result stays
  // waiting.
  std::this_thread::sleep_for(200ms);
  // The dialog's destructor runs here on the window thread. If it blocked on the checking thread
  // without serving the hand-over, neither would go on and the test would hang.
  dialog.reset();
  QTest::qWait(50);
  EXPECT_TRUE(ui.recorder.questions.empty());
  EXPECT_TRUE(ui.recorder.messages.empty());
}

}  // namespace
}  // namespace tolvane
