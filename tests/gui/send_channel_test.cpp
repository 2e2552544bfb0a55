// What the send-message window does alike over email and SMS: one table of
// the two channels, each case run over both.
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QUrlQuery>
#include <map>
#include <ostream>

#include "gui/send_message_window_sends.h"
#include "gui/send_window_fixture.h"
#include "messaging/send_records.h"
#include "support/write_failure.h"

namespace tolvane::test {
namespace {

// One channel of the window: its controls, its texts and its peer.
struct Channel {
  // Becomes the ending of each test's name through the suite's name generator, so it must be
  // unique and made of plain letters or digits.
  const char* name;
  messaging::SendKind kind;
  // The key under which the session's census counts this channel's live workers; the tests read it
  // to see that none is left.
  messaging::WorkerKind workers;
  const char* list;
  const char* message;
  const char* sendButton;
  const char* retryButton;
  const char* testButton;
  const char* sendCaption;
  // The first part of the closing message; endText adds the counts to it. The aborted line is used
  // in the same way.
  const char* doneLine;
  const char* abortedLine;
  // Only the beginning of the message: the cause of the stop follows it on the same line.
  const char* stoppedLine;
  // What an abort with two workers held by a silent peer tells: an email
  // held before its greeting never went; an SMS request held without an
  // answer may have arrived.
  const char* abortedCounts;
  const char* jobWord;  // as the log names a job: "Assigned Email Job Number 2"
  const char* me;       // where a test message goes
  // Page index in the tab widget. The two channels hold 0 and 1, which lets a test reach the other
  // page as 1 - tab.
  int tab;
};

// Filled by position, so a field added to Channel or moved in it has to be added or moved in both
// constants. Many fields share the type const char*, and the compiler would not notice two of them
// swapped.
const Channel kEmail{"Email",
                     messaging::SendKind::Email,
                     messaging::WorkerKind::Email,
                     "emailContactList",
                     "emailMessageEdit",
                     "sendEmailButton",
                     "retryEmailButton",
                     "testEmailButton",
                     "Send Email",
                     "Your bulk mail request has been done.",
                     "Bulk email request aborted.",
                     "Your bulk mail request stopped",
                     "0 sent, 0 failed, 3 not sent.",
                     "Email",
                     "zoe@example.org",
                     0};
// The aborted counts add up to the three recipients of the abort test: two requests held by the
// workers are unknown, and the third was never assigned.
const Channel kSms{"Sms",
                   messaging::SendKind::Sms,
                   messaging::WorkerKind::Sms,
                   "smsContactList",
                   "smsEdit",
                   "sendSmsButton",
                   "retrySmsButton",
                   "testSmsButton",
                   "Send SMS",
                   "Your bulk SMS request has been done.",
                   "Bulk SMS request aborted.",
                   "Your bulk SMS request stopped",
                   "0 sent, 0 failed, 2 unknown (may have arrived), 1 not sent.",
                   "SMS",
                   "+100",
                   1};

// Names the channel in the test's listing instead of its bytes.
void PrintTo(const Channel& channel, std::ostream* out) { *out << channel.name; }

// How the channel's peer answers.
enum class Peer { Accepting, Silent, RefusingTheSecond };

// Runs each TEST_P once per Channel. The tests speak through the helpers below, which pick the
// control, address or peer of the current channel, and branch on email() only where the two differ
// in substance.
class SendChannelTest : public SendMessageWindowTest, public ::testing::WithParamInterface<Channel> {
protected:
  const Channel& channel() const { return GetParam(); }
  bool email() const { return channel().kind == messaging::SendKind::Email; }

  static std::string emailOf(int i) { return joinText("p", std::to_string(i), "@example.org"); }
  static std::string numberOf(int i) { return joinText("+20", std::to_string(i)); }
  std::string addressOf(int i) const { return email() ? emailOf(i) : numberOf(i); }

  // The SMTP peer takes its behaviour as command-line options, the SMS peer as a JSON text that
  // lists answers per number. Tests may call this again to go on with another peer.
  void startPeer(Peer peer) {
    if (email()) {
      if (peer == Peer::Silent) startSmtp({"--silent"});
      if (peer == Peer::RefusingTheSecond) startSmtp({"--reject", emailOf(2)});
      if (peer == Peer::Accepting) startSmtp();
      return;
    }
    if (peer == Peer::Accepting) {
      startSms();
      return;
    }
    std::string answers;
    if (peer == Peer::RefusingTheSecond) {
      // The refusal comes with HTTP status 200 and is told only by the result 0 in the XML body.
      // The backslashes stay in the raw string because the JSON parser needs them before the inner
      // quotes.
      answers = R"({")" + numberOf(2) +
                R"(": [{"status": 200, "body": "<?xml version=\"1.0\"?><response><result>0</result></response>"}]})";
    } else {
      // Builds {"+201": [{"hang": true}], "+202": ...}: the first entry opens the object and later
      // ones start with a comma. Ten numbers are covered, so a test with more recipients on a
      // silent peer needs a higher limit.
      for (int i = 1; i <= 10; ++i)
        answers += (answers.empty() ? "{" : ", ") + ("\"" + numberOf(i) + "\"") + R"(: [{"hang": true}])";
      answers += "}";
    }
    startSms(answers);
  }

  // Contacts with an email and a cellphone each, listed, shown on the
  // channel's tab, the message written; one email per contact.
  void showWithRecipients(int count) {
    // The ids are collected in the order of the index, and the tests rely on row i - 1 of the list
    // being recipient i.
    std::vector<std::int32_t> ids;
    for (int i = 1; i <= count; ++i)
      ids.push_back(addPerson(joinText("P", std::to_string(i)), emailOf(i), numberOf(i)));
    window->fillLists(ids);
    window->show();
    activate(*window);
    control<QTabWidget>("pageTabs")->setCurrentIndex(channel().tab);
    control<QLineEdit>("emailSubjectEdit")->setText("News");
    // With one message per contact, email makes as many jobs as SMS does, so both channels can
    // share the same expected counts.
    control<QRadioButton>("sendOneEmailPerContactRadio")->setChecked(true);
    control<QPlainTextEdit>(channel().message)->setPlainText("Hello");
  }
  // A click that starts a send, the cost of an SMS send agreed to.
  void startSend() {
    // Queued before the click, since the question is asked and answered while click() runs. Email
    // asks nothing here, and an answer queued for it would be left over for a later question.
    if (!email()) ui.answers.push_back(true);
    send()->click();
  }
  // One button both starts and aborts a send; its caption and its enabled state follow the state
  // of the send.
  QPushButton* send() const { return button(channel().sendButton); }
  QTreeWidget* list() const { return control<QTreeWidget>(channel().list); }
  SendMessageWindow::SendState state() const { return window->state(channel().kind); }
  std::string done(const std::string& counts) const { return endText(channel().doneLine, counts); }
  std::string assigned(int job) const {
    return joinText("Assigned ", channel().jobWord, " Job Number ", std::to_string(job));
  }

  // How many messages each address or number got from the peer.
  std::map<std::string, int> deliveries() const {
    std::map<std::string, int> got;
    // With no record file there is nothing to count, so the result is an empty map instead of a
    // read error.
    if (!std::filesystem::exists(m_out)) return got;
    for (const std::string& line : readLines(m_out)) {
      const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      if (email()) {
        // A record without recipients yields an empty array and adds nothing, so the peer's other
        // events need no filter here.
        for (const auto& rcpt : record[QStringLiteral("rcpt_tos")].toArray()) ++got[rcpt.toString().toStdString()];
      } else {
        // The SMS peer records the request path, and the number is taken from its query. It
        // arrives percent-encoded: "%2B100" must be decoded to "+100" to match numberOf and me. A
        // text in several parts would count once per request.
        const QUrlQuery query(QUrl(record[QStringLiteral("path")].toString()).query());
        ++got[query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded).toStdString()];
      }
    }
    return got;
  }
};

INSTANTIATE_TEST_SUITE_P(Channels, SendChannelTest, ::testing::Values(kEmail, kSms),
                         [](const ::testing::TestParamInfo<Channel>& param) { return std::string(param.param.name); });

TEST_P(SendChannelTest, MessagesToThreeContactsAreSentAndLoggedThenTheLogIsSaved) {
  startPeer(Peer::Accepting);
  // Two workers for three messages: one of them must take a second job, while the log still shows
  // two created and two destroyed.
  session->settings().maxThreads = 2;
  showWithRecipients(3);
  startSend();
  // Checked before the event loop runs again, so the caption and the disabled inputs must already
  // be set when click() returns.
  EXPECT_EQ(send()->text(), "Abort");
  EXPECT_FALSE(control<QPlainTextEdit>(channel().message)->isEnabled());
  EXPECT_FALSE(button("saveLogButton")->isEnabled());
  ASSERT_TRUE(waitForMessage());

  EXPECT_EQ(ui.messages, std::vector<std::string>{done("3 sent, 0 failed, 0 not sent.")});
  EXPECT_EQ(received(), 3u);
  EXPECT_EQ(countLines("created."), 2u);
  EXPECT_EQ(countLines(", Result : true"), 3u);
  EXPECT_EQ(countLines("destroyed."), 2u);
  EXPECT_EQ(control<QProgressBar>("progressBar")->value(), 0);
  EXPECT_EQ(send()->text(), channel().sendCaption);
  EXPECT_TRUE(send()->isEnabled());
  EXPECT_TRUE(control<QPlainTextEdit>(channel().message)->isEnabled());
  ASSERT_TRUE(button("saveLogButton")->isEnabled());

  const std::filesystem::path target = m_dir.path() / "send.txt";
  // The file dialog is answered from this queue, which has to be filled before the click that asks
  // for the name.
  file_dialogs::queueAnswer(QString::fromStdString(target.string()));
  button("saveLogButton")->click();
  std::ifstream in(target, std::ios::binary);
  // The stream is binary so that the line ends are seen as written. The extra parentheses around
  // the first iterator keep the line from being parsed as a function declaration.
  const std::string saved((std::istreambuf_iterator<char>(in)), {});
  std::string expected;
  for (const QString& line : control<QPlainTextEdit>("logEdit")->toPlainText().split('\n')) {
    // Each line of the log gets "\r\n", the last one too: a log of "a\nb" is saved as
    // "a\r\nb\r\n".
    expected += line.toStdString() + "\r\n";
  }
  EXPECT_EQ(saved, expected);
  // Nothing but the finished file may stay in the folder after a save.
  EXPECT_FALSE(temporaryFileLeftFor(target));
}

TEST_P(SendChannelTest, AfterAbortChangedInputsAndReopeningKeepAbortingUntilTheWorkersEndThenSendingWorks) {
  startPeer(Peer::Silent);
  session->settings().maxThreads = 2;
  showWithRecipients(3);
  startSend();
  // Once job 2 is assigned, both workers hold a message and the third recipient is still waiting.
  // The expected counts of the abort depend on this moment.
  ASSERT_TRUE(waitFor([this] { return countLines(assigned(2)) == 1; }));
  send()->click();
  EXPECT_EQ(state(), SendMessageWindow::SendState::Aborting);

  // Every change of the inputs applies the enabling rules; none may wake the
  // button while the workers are still ending.
  list()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  // Checked again so that the later send has all three recipients.
  list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  control<QPlainTextEdit>(channel().message)->setPlainText("Hello again");
  EXPECT_FALSE(send()->isEnabled());
  EXPECT_TRUE(window->close());
  window->show();
  EXPECT_FALSE(send()->isEnabled());
  EXPECT_EQ(send()->text(), "Aborting...");
  // Counted before the click because the SMS send has already asked its own question.
  const std::size_t questions = ui.questions.size();
  send()->click();  // a click on the disabled button does nothing
  EXPECT_EQ(ui.questions.size(), questions);

  // The silent peer would hold each message for its 5 s time-out; the abort
  // cuts them, the window idle again as soon as the workers have ended.
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(waitForMessage());
  // The limit lies below a single time-out of 5 s, so the test fails if even one held message
  // waits it out.
  EXPECT_LT(timer.elapsed(), 3500);
  EXPECT_EQ(ui.messages, std::vector<std::string>{endText(channel().abortedLine, channel().abortedCounts)});
  EXPECT_EQ(state(), SendMessageWindow::SendState::Idle);
  EXPECT_EQ(session->workerCensus().live(channel().workers), 0);
  // The third recipient was never handed to a worker, so it reads "not sent" on both channels,
  // also where the two held ones are unknown.
  EXPECT_EQ(list()->topLevelItem(2)->text(SendMessageWindow::kOutcomeColumn), "not sent");

  startPeer(Peer::Accepting);
  // The messages are compared as a whole list below, so the abort's own message has to go first.
  ui.messages.clear();
  startSend();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(ui.messages, std::vector<std::string>{done("3 sent, 0 failed, 0 not sent.")});
  EXPECT_EQ(received(), 3u);
}

TEST_P(SendChannelTest, ASendStoppedByAFailureEveryMessageWouldMeetSaysSoAndWhyInsteadOfDone) {
  startPeer(Peer::Accepting);
  // The peer was started so that the window has an address to send to; without it each connection
  // fails, which is the kind of failure that ends the whole send.
  m_server.reset();  // nothing listens on its port any more
  // With a single worker exactly one message fails before the send stops, which gives 1 failed and
  // 2 not sent. Several workers could fail at the same time and change the counts.
  session->settings().maxThreads = 1;
  showWithRecipients(3);
  startSend();
  ASSERT_TRUE(waitForMessage());
  ASSERT_EQ(ui.messages.size(), 1u);
  const std::string& told = ui.messages[0];
  // rfind with position 0 looks at the start only, so this asks whether the text begins with the
  // line.
  EXPECT_EQ(told.rfind(channel().stoppedLine, 0), 0u) << told;
  // The reason the log gives follows on the same line.
  const std::vector<std::string> reasons = [this] {
    std::vector<std::string> found;
    for (const std::string& line : logLines()) {
      const std::size_t at = line.find(" , Reason : " + addressOf(1) + ": ");
      // 14 is the length of " , Reason : " (12) plus that of the ": " after the address (2), so
      // the rest of the line is the bare reason. A change to either text of the log needs this
      // number changed too.
      if (at != std::string::npos) found.push_back(line.substr(at + 14 + addressOf(1).size()));
    }
    return found;
  }();
  ASSERT_EQ(reasons.size(), 1u);
  // The joined string is a temporary that lives until the end of the full expression, so the
  // pointer from c_str() is valid while endText reads it.
  EXPECT_EQ(told, endText((channel().stoppedLine +
                           std::string(", since this failure would repeat for every recipient: ") + reasons[0])
                              .c_str(),
                          "0 sent, 1 failed, 2 not sent."));
  EXPECT_EQ(told.find("has been done"), std::string::npos) << told;
  EXPECT_EQ(state(), SendMessageWindow::SendState::Idle);
  EXPECT_EQ(send()->text(), channel().sendCaption);
}

TEST_P(SendChannelTest, ClosingTheProgramDuringASendEndsItOnceTheMessagesInFlightHaveHadTheirGrace) {
  startPeer(Peer::Silent);
  showWithRecipients(2);
  startSend();
  // Makes sure that a message is in flight; destroying an idle window would have nothing to wait
  // for.
  ASSERT_TRUE(waitFor([this] { return countLines(assigned(1)) == 1; }));
  QElapsedTimer timer;
  timer.start();
  // The destructor returns only once the workers have ended, as the census right after it shows.
  // The two seconds of grace and the check each second make about 3 s, hence the limit of 3.5 s,
  // still under the peer's time-out.
  window.reset();
  // Two seconds for a message in flight to hear its answer, and the
  // transfer's check of the stop once a second.
  EXPECT_LT(timer.elapsed(), 3500);
  EXPECT_EQ(session->workerCensus().live(channel().workers), 0);
  // Reports still queued for the window are dropped with it.
  QCoreApplication::processEvents();
}

TEST_P(SendChannelTest, EachRecipientShowsItsOutcomeAndRetrySendsToTheFailedOnly) {
  startPeer(Peer::RefusingTheSecond);
  showWithRecipients(3);
  EXPECT_FALSE(button(channel().retryButton)->isEnabled());
  startSend();
  ASSERT_TRUE(waitForMessage());
  // The refusal of one address does not stop the send: the third recipient is still sent to after
  // the second has failed.
  EXPECT_EQ(ui.messages, std::vector<std::string>{done("2 sent, 1 failed, 0 not sent.")});
  EXPECT_EQ(list()->topLevelItem(0)->text(SendMessageWindow::kOutcomeColumn), "sent");
  const QString failed = list()->topLevelItem(1)->text(SendMessageWindow::kOutcomeColumn);
  EXPECT_TRUE(failed.startsWith("failed: ")) << failed.toStdString();
  if (email()) {
    // 550 is the SMTP reply for a mailbox that is refused; the row has to pass the server's own
    // answer on to the user.
    EXPECT_TRUE(failed.contains("550")) << failed.toStdString();
  }
  EXPECT_EQ(countLines("Reason : " + addressOf(2) + ": "), 1u);
  ASSERT_TRUE(button(channel().retryButton)->isEnabled());

  startPeer(Peer::Accepting);
  ui.messages.clear();
  button(channel().retryButton)->click();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(ui.messages, std::vector<std::string>{done("1 sent, 0 failed, 0 not sent.")});
  // The new peer gets a single message, so the two recipients already reached are not sent to
  // again.
  EXPECT_EQ(received(), 1u);
  EXPECT_EQ(list()->topLevelItem(1)->text(SendMessageWindow::kOutcomeColumn), "sent");
  // A recipient that was sent to is left unchecked, which keeps it out of the next send unless the
  // user ticks it.
  EXPECT_EQ(list()->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(button(channel().retryButton)->isEnabled());
  // The retry went on with the recorded send, which now tells every recipient sent.
  const std::vector<messaging::SendSummary> sends = messaging::listSends(store().database());
  ASSERT_EQ(sends.size(), 1u);
  // The record adds up both runs: two from the first send and one from the retry. A retry recorded
  // as a new send would give two summaries here.
  EXPECT_EQ(sends[0].counts.sent, 3u);
  EXPECT_TRUE(sends[0].finished());
  EXPECT_EQ(sends[0].counts.failed, 0u);
}

TEST_P(SendChannelTest, ATestMessageReachesOnlyTheSenderFilledWithTheFirstCheckedContact) {
  startPeer(Peer::Accepting);
  showWithRecipients(3);
  // Moves the first checked contact to P2, so a message filled from the first row regardless of
  // its check would read P1 and fail.
  list()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  control<QLineEdit>("emailSubjectEdit")->setText("For {Name}");
  control<QPlainTextEdit>(channel().message)->setPlainText("Hi {Nickname}");
  button(channel().testButton)->click();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(ui.messages, std::vector<std::string>{joinText("The test message to ", channel().me, " was sent.")});
  // The map holds one entry with one delivery, so it rules out a message to any contact as well as
  // a second one to the sender.
  EXPECT_EQ(deliveries(), (std::map<std::string, int>{{channel().me, 1}}));
  const std::vector<std::string> lines = readLines(m_out);
  if (email()) {
    std::vector<QJsonObject> messages;
    for (const std::string& line : lines) {
      const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      // The peer records other events too, and only those of type "message" carry the subject and
      // the text.
      if (record["event"].toString() == "message") messages.push_back(record);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["subject"].toString(), "For P2");
    EXPECT_EQ(messages[0]["text"].toString(), "Hi nP2\r\n");
  } else {
    ASSERT_EQ(lines.size(), 1u);
    // The request is compared in its encoded form: "%2B" is the plus sign of the number and "%20"
    // the space in the text.
    EXPECT_NE(lines[0].find("to=%2B100&text=Hi%20nP2"), std::string::npos) << lines[0];
  }
  // The list is as it was: no outcome, the same checks.
  for (int i = 0; i < list()->topLevelItemCount(); ++i) {
    EXPECT_EQ(list()->topLevelItem(i)->text(SendMessageWindow::kOutcomeColumn), "");
  }
  EXPECT_EQ(list()->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(button(channel().retryButton)->isEnabled());
}

TEST_P(SendChannelTest, AnAbortedSendIsResumedToTheRecipientsLeftOnly) {
  startPeer(Peer::Accepting);
  // One message a second leaves time to abort between the first and the second of the four.
  session->settings().messagesPerMinute = 60;
  showWithRecipients(4);
  EXPECT_EQ(button("recordedSendsButton")->text(), "Sends...");
  startSend();
  ASSERT_TRUE(waitFor([this] { return control<QProgressBar>("progressBar")->value() == 1; }));
  send()->click();
  ASSERT_TRUE(waitForMessage());
  // The caption alone tells that a recorded send still has recipients left; it goes back to
  // "Sends..." at the end, when none is.
  EXPECT_EQ(button("recordedSendsButton")->text(), "Resume...");

  // The pace is lifted so that the resumed send does not take a second for each message.
  session->settings().messagesPerMinute = 0;
  // Resumed from the other tab, the send goes from its own.
  control<QTabWidget>("pageTabs")->setCurrentIndex(1 - channel().tab);
  button("recordedSendsButton")->click();
  auto* dialog = window->findChild<RecordedSendsDialog*>();
  // The click has returned and the dialog is still open, so it does not block its caller and the
  // test can work its buttons.
  ASSERT_TRUE(dialog == nullptr || dialog->isVisible());
  ASSERT_NE(dialog, nullptr);
  auto* sends = dialog->findChild<QTreeWidget*>("sendList");
  ASSERT_EQ(sends->topLevelItemCount(), 1);
  if (email()) {
    EXPECT_EQ(sends->topLevelItem(0)->text(RecordedSendsDialog::SubjectColumn), "News");
  }
  EXPECT_EQ(sends->topLevelItem(0)->text(RecordedSendsDialog::SentColumn), "1");
  // The one message sent and these three waiting make up the four recipients.
  EXPECT_EQ(sends->topLevelItem(0)->text(RecordedSendsDialog::WaitingColumn), "3");
  ui.messages.clear();
  dialog->findChild<QPushButton*>("resumeButton")->click();
  EXPECT_EQ(control<QTabWidget>("pageTabs")->currentIndex(), channel().tab);
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(ui.messages, std::vector<std::string>{done("3 sent, 0 failed, 0 not sent.")});
  // The peer was not restarted, so its record covers the send and the resume together. One
  // delivery for each address shows that nobody was left out and nobody was sent to twice.
  EXPECT_EQ(deliveries(),
            (std::map<std::string, int>{{addressOf(1), 1}, {addressOf(2), 1}, {addressOf(3), 1}, {addressOf(4), 1}}));
  EXPECT_EQ(button("recordedSendsButton")->text(), "Sends...");
}

}  // namespace
}  // namespace tolvane::test
