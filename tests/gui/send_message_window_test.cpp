// The send-message window on the real engine, against loopback SMTP and HTTPS
// peers, driven headless.
#include "gui/send_message_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "common/input_checks.h"
#include "common/text_join.h"
#include "gui/main_window_fixture.h"
#include "gui/qt_ui.h"
#include "gui/send_message_window_sends.h"
#include "gui/send_window_fixture.h"
#include "messaging/message_sends.h"
#include "messaging/peers.h"
#include "messaging/send_records.h"
#include "support/write_failure.h"

namespace tolvane::test {
namespace {

using namespace std::chrono_literals;

TEST_F(SendMessageWindowTest, ListsHoldTheCheckedContactsThatHaveAnAddress) {
  addPerson("OnlyEmail", "only@example.org", "");
  addPerson("OnlyCell", "", "+111");
  addPerson("Both", "both@example.org", "+222");
  const std::int32_t gone = addPerson("Gone", "gone@example.org", "+333");
  // Has both an email and a cellphone, so only the missing check can keep it out of the lists.
  addPerson("Unchecked", "un@example.org", "+444");
  refill();
  for (const char* name : {"OnlyEmail", "OnlyCell", "Both", "Gone"}) checkContact(name);
  // The ids are taken before the contact is removed, so the window is handed one id that the store
  // no longer knows and has to pass over it.
  const std::vector<std::int32_t> checked = form->checkedContactIds();
  ASSERT_TRUE(store().removeContact(gone));
  window->fillLists(checked);

  const auto rows = [](const QTreeWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = list->topLevelItem(i);
      EXPECT_EQ(row->checkState(0), Qt::Checked);
      texts.push_back(fromQ(row->text(0) + "|" + row->text(1) + "|" + row->text(2) + "|" + row->text(3)));
    }
    return texts;
  };
  EXPECT_EQ(rows(control<QTreeWidget>("emailContactList")),
            (std::vector<std::string>{"OnlyEmail|SOnlyEmail|nOnlyEmail|only@example.org",
                                      "Both|SBoth|nBoth|both@example.org"}));
  EXPECT_EQ(rows(control<QTreeWidget>("smsContactList")),
            (std::vector<std::string>{"OnlyCell|SOnlyCell|nOnlyCell|+111", "Both|SBoth|nBoth|+222"}));
}

TEST_F(SendMessageWindowTest, ShowsAtItsSizeWithTheSettingsAndTheStartingStates) {
  showWithEmails(1);
  EXPECT_EQ(window->windowTitle(), "Send a message");
  // At least the designed size, and never less than the controls need.
  EXPECT_GE(window->minimumWidth(), 377);
  EXPECT_GE(window->minimumHeight(), 568);
  // expandedTo takes the larger value of each dimension, so the equality holds only when neither
  // the width nor the height is below what the layout needs.
  EXPECT_EQ(window->minimumSize(), window->minimumSize().expandedTo(window->layout()->totalMinimumSize()));
  EXPECT_GE(window->width(), window->minimumWidth());
  EXPECT_GE(window->height(), window->minimumHeight());
  EXPECT_EQ(control<QLineEdit>("senderNameEdit")->text(), "Zoë Sender");
  EXPECT_EQ(control<QLineEdit>("yourCellphoneNumberEdit")->text(), "+100");
  EXPECT_TRUE(control<QRadioButton>("sendOneEmailToAllRadio")->isChecked());
  EXPECT_TRUE(button("sendEmailButton")->isEnabled());
  // The SMS button depends on there being a text, and the box is still empty.
  EXPECT_FALSE(button("sendSmsButton")->isEnabled());
  EXPECT_FALSE(button("saveLogButton")->isEnabled());
  EXPECT_EQ(control<QLineEdit>("smsCounterEdit")->text(), "0 / 0 / 0");
  EXPECT_FALSE(control<QLineEdit>("smsCounterEdit")->toolTip().isEmpty());

  // Unchecking the last email row disables sending.
  control<QTreeWidget>("emailContactList")->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(button("sendEmailButton")->isEnabled());
  // Clearing goes with sending: without a checked recipient both buttons are disabled.
  EXPECT_FALSE(button("clearEmailButton")->isEnabled());
}

TEST_F(SendMessageWindowTest, SmsCounterFollowsTheText) {
  window->show();
  // The counter reads total / characters in the last part / parts. A part holds 160 characters, so
  // 161 leave 1 in a second part. A letter outside the GSM alphabet lowers the part to 70, so 71
  // give "71 / 1 / 2". An extension character counts two: "a{b" is 1 + 2 + 1 = 4.
  const struct {
    const char* name;
    QString text;
    const char* counter;
  } cases[] = {
      {"159 letters", QString(159, 'a'), "159 / 159 / 1"},
      {"160 letters", QString(160, 'a'), "160 / 160 / 1"},
      {"161 letters", QString(161, 'a'), "161 / 1 / 2"},
      {"line break counts one", QStringLiteral("ab\ncd"), "5 / 5 / 1"},
      {"extension character counts two", QStringLiteral("a{b"), "4 / 4 / 1"},
      {"an accented letter outside the GSM alphabet", QString(71, QChar(0xE1)), "71 / 1 / 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    control<QPlainTextEdit>("smsEdit")->setPlainText(c.text);
    EXPECT_EQ(control<QLineEdit>("smsCounterEdit")->text().toStdString(), c.counter);
    // No number is checked in this test, so the text alone enables the button.
    EXPECT_TRUE(button("sendSmsButton")->isEnabled());
  }
  button("clearSmsButton")->click();
  EXPECT_EQ(control<QLineEdit>("smsCounterEdit")->text(), "0 / 0 / 0");
  EXPECT_FALSE(button("sendSmsButton")->isEnabled());
}

TEST_F(SendMessageWindowTest, CellphoneGuardRefusesKeysInPlaceAndABadNumberSendsNothing) {
  window->show();
  // The text comes first, so that from here on only the number can disable the button.
  control<QPlainTextEdit>("smsEdit")->setPlainText("Hello");
  ASSERT_TRUE(button("sendSmsButton")->isEnabled());
  auto* number = control<QLineEdit>("yourCellphoneNumberEdit");
  auto* hint = control<QLabel>("yourCellphoneNumberHint");

  // Typed: the refused key is not taken, the keys after it are, and no message box takes them.
  number->clear();
  // The letter is dropped while the space and the digit after it are taken. The refusal is silent,
  // since a message box opened here would take the keys that follow.
  QTest::keyClicks(number, "+12a 3");
  EXPECT_EQ(number->text(), QStringLiteral("+12 3"));
  EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.messages);
  EXPECT_TRUE(button("sendSmsButton")->isEnabled());

  // Set whole (as the stored number is): kept in view with the reason, and nothing can be sent.
  number->setText("+12a");
  EXPECT_EQ(number->text(), QStringLiteral("+12a"));
  // The reason stands in a label beside the field instead of a message box, and the bad text stays
  // visible for the user to correct.
  EXPECT_EQ(hint->text().toStdString(), kCellphoneFieldMessage);
  EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.messages);
  EXPECT_FALSE(button("sendSmsButton")->isEnabled());

  // A good number set whole takes the reason away again.
  number->setText("+12");
  EXPECT_EQ(hint->text(), QString());
  EXPECT_TRUE(button("sendSmsButton")->isEnabled());
}

TEST_F(SendMessageWindowTest, EnterInAOneLineBoxSendsAndInTheMessageBreaksTheLine) {
  startSmtp();
  showWithEmails(2);
  control<QRadioButton>("sendOneEmailPerContactRadio")->setChecked(true);
  control<QLineEdit>("emailSubjectEdit")->setText("Hi");
  auto* message = control<QPlainTextEdit>("emailMessageEdit");
  message->setPlainText("Body");
  message->setFocus();
  // The cursor goes to the end so that the new line comes after "Body" and not before it.
  message->moveCursor(QTextCursor::End);
  QTest::keyClick(message, Qt::Key_Return);
  EXPECT_EQ(message->toPlainText(), QStringLiteral("Body\n"));
  // The unchanged caption shows that the Return went into the text and started no send; a started
  // one would read "Abort".
  EXPECT_EQ(button("sendEmailButton")->text(), "Send Email");

  // The same key in a one-line box starts the send. The message still ends with the line break
  // typed above.
  QTest::keyClick(control<QLineEdit>("emailSubjectEdit"), Qt::Key_Return);
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(ui.messages, std::vector<std::string>{doneText("2 sent, 0 failed, 0 not sent.")});
  EXPECT_EQ(received(), 2u);
}

TEST_F(SendMessageWindowTest, APacedSendShowsItsExpectedEndAndAnAbortEndsItAtOnce) {
  startSmtp();
  session->settings().messagesPerMinute = 60;  // the three emails take two seconds at least
  showWithEmails(3);
  control<QRadioButton>("sendOneEmailPerContactRadio")->setChecked(true);
  auto* bar = control<QProgressBar>("progressBar");
  // Taken before the click, so that the expected end shown by the window can only lie after it.
  const QDateTime now = QDateTime::currentDateTime();
  button("sendEmailButton")->click();
  ASSERT_TRUE(bar->isTextVisible());
  const QString shown = bar->text();
  EXPECT_TRUE(shown.startsWith("0 of 3, expected end ")) << shown.toStdString();
  bool matches = false;
  // The short time format has no seconds, and the window reads the clock a little after the test
  // does. Near a full minute either of two times is right: from 10:15:58, one second more is still
  // 10:15 and two seconds are 10:16. Any end from one to four seconds ahead is therefore accepted.
  for (int seconds = 1; seconds <= 4; ++seconds) {
    matches = matches || shown.endsWith(QLocale().toString(now.addSecs(seconds).time(), QLocale::ShortFormat));
  }
  EXPECT_TRUE(matches) << shown.toStdString();

  // The first email has been answered; the others wait for their turns.
  ASSERT_TRUE(waitFor([bar] { return bar->value() == 1; }));
  QElapsedTimer abort;
  abort.start();
  button("sendEmailButton")->click();
  ASSERT_TRUE(waitForMessage());
  // At one email a second the two still waiting would need about two seconds more, so this limit
  // shows that the wait itself is cut short.
  EXPECT_LT(abort.elapsed(), 2000);
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{endText("Bulk email request aborted.", "1 sent, 0 failed, 2 not sent.")});
  EXPECT_EQ(received(), 1u);
  EXPECT_FALSE(bar->isTextVisible());

  // Without a pace the progress tells no end.
  session->settings().messagesPerMinute = 0;
  ui.messages.clear();
  button("sendEmailButton")->click();
  // Checked right after the click, while the send is running; after the end the text would be
  // hidden in any case.
  EXPECT_FALSE(bar->isTextVisible());
  // Lets the send finish, so that the test does not leave a running one to the teardown.
  ASSERT_TRUE(waitForMessage());
}

TEST_F(SendMessageWindowTest, FailedSaveTellsWhyAndKeepsTheLog) {
  startSmtp();
  showWithEmails(1);
  button("sendEmailButton")->click();
  ASSERT_TRUE(waitForMessage());
  const QString log = control<QPlainTextEdit>("logEdit")->toPlainText();
  // The folder does not exist, so the file cannot be created and the save fails with the system's
  // own error text, which the question has to pass on.
  const std::filesystem::path target = m_dir.path() / "missing-folder" / "send.txt";
  file_dialogs::queueAnswer(QString::fromStdString(target.string()));
  ui.answers.push_back(true);  // back to the program
  button("saveLogButton")->click();
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(ui.questions[0].find("No such file or directory"), std::string::npos) << ui.questions[0];
  EXPECT_FALSE(std::filesystem::exists(target));
  // The log must outlive a failed save, as it is the only copy the user could save elsewhere.
  EXPECT_EQ(control<QPlainTextEdit>("logEdit")->toPlainText(), log);
}

TEST_F(SendMessageWindowTest, WorkerCountFollowsTheMode) {
  // An empty log stands for lines that cannot be compared one by one: several workers write in an
  // order that varies between runs, so the test then counts lines instead.
  struct Case {
    const char* name;
    bool oneToAll;
    int addresses;
    std::vector<std::string> log;  // without time stamps
    std::size_t messages;
  };
  // Begins with a space because it is appended to "Email Thread Number 1" in the expected log. A
  // worker writes it when it looks for a job and finds none, just before it ends.
  const std::string noJob = " no ToDo email job was found. (All email jobs are already assigned or done)";
  // Eight workers are allowed in both cases. One email to all is a single job, so one worker is
  // started, and the peer gets 1 message while the summary counts 3 recipients. With two separate
  // emails all eight start, and six of them find nothing to do.
  const std::vector<Case> cases = {
      {"one email to all: one worker, one job",
       true,
       3,
       {"Email Thread Number 1 created.", "Email Thread Number 1 , Assigned Email Job Number 1",
        "Email Thread Number 1 , Email Number 1 , Result : true", "Email Thread Number 1" + noJob,
        "Email Thread Number 1 destroyed.", "Summary : 3 sent, 0 failed, 0 not sent."},
       1},
      {"two addresses, eight workers", false, 2, {}, 2},
  };
  startSmtp();
  session->settings().maxThreads = 8;
  showWithEmails(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    // One peer serves both cases and its count goes on growing, so each case is measured by the
    // difference.
    const std::size_t before = received();
    auto* list = control<QTreeWidget>("emailContactList");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      // Keeps the first rows checked and unchecks the rest: three of three in the first case, two
      // of three in the second.
      list->topLevelItem(i)->setCheckState(0, i < c.addresses ? Qt::Checked : Qt::Unchecked);
    }
    control<QRadioButton>(c.oneToAll ? "sendOneEmailToAllRadio" : "sendOneEmailPerContactRadio")->setChecked(true);
    button("sendEmailButton")->click();
    ASSERT_TRUE(waitForMessage());
    // The summary counts recipients, while the next check counts messages that reached the peer;
    // one email to all makes the two differ.
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{doneText(std::to_string(c.addresses) + " sent, 0 failed, 0 not sent.")});
    EXPECT_EQ(received() - before, c.messages);
    if (!c.log.empty()) {
      EXPECT_EQ(logLines(), c.log);
    } else {
      EXPECT_EQ(countLines("created."), 8u);
      EXPECT_EQ(countLines("Assigned Email Job"), 2u);
      // Each of the eight workers ends by finding no job left, including the two that sent an
      // email before.
      EXPECT_EQ(countLines(noJob), 8u);
      EXPECT_EQ(countLines("destroyed."), 8u);
    }
  }
}

TEST_F(SendMessageWindowTest, AbortCutsHeldEmailsAndSendsNoOther) {
  // Each answer is delayed by 700 ms, so the ten emails keep two workers busy long enough for the
  // checks and the abort.
  startSmtp({"--delay-ms", "700"});
  session->settings().maxThreads = 2;
  showWithEmails(10);
  control<QRadioButton>("sendOneEmailPerContactRadio")->setChecked(true);
  button("sendEmailButton")->click();
  // With two workers, job 3 is assigned only after an earlier one has ended, so the abort comes
  // when some emails are done, some are held and some were never begun.
  ASSERT_TRUE(waitFor([this] { return countLines("Assigned Email Job Number 3") == 1; }));

  // While the send runs, the window neither closes nor changes tab.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Please abort the operation."});
  control<QTabWidget>("pageTabs")->setCurrentIndex(1);
  // The window puts the old page back, so the index must still be 0 although 1 was asked for.
  EXPECT_EQ(control<QTabWidget>("pageTabs")->currentIndex(), 0);

  button("sendEmailButton")->click();
  EXPECT_EQ(button("sendEmailButton")->text(), "Aborting...");
  EXPECT_FALSE(button("sendEmailButton")->isEnabled());
  // The inputs are free again as soon as the abort is asked for, while the button stays disabled
  // until the workers have ended.
  EXPECT_TRUE(control<QLineEdit>("emailSubjectEdit")->isEnabled());
  // After the abort click both are allowed again, while the held emails finish.
  control<QTabWidget>("pageTabs")->setCurrentIndex(1);
  EXPECT_EQ(control<QTabWidget>("pageTabs")->currentIndex(), 1);
  control<QTabWidget>("pageTabs")->setCurrentIndex(0);
  ui.messages.clear();
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(ui.messages.empty());

  ASSERT_TRUE(waitForMessage());
  // Counted after the end, when no worker can take another job, so the numbers below are final.
  const std::size_t held = countLines("Assigned Email Job");
  const std::size_t sent = countLines(", Result : true");
  // Each email handed to a worker is accounted for once, either as sent or as aborted.
  EXPECT_EQ(sent + countLines("not sent (aborted)"), held);
  EXPECT_LT(held, 10u);
  // A message cut just as the server took it may arrive while counted as not sent.
  EXPECT_GE(received(), sent);
  EXPECT_LE(received(), held);
  // Not sent covers the emails cut in flight as well as those never assigned. With 2 sent out of 4
  // assigned, the text reads "2 sent, 0 failed, 8 not sent.".
  EXPECT_EQ(ui.messages, std::vector<std::string>{endText(
                             "Bulk email request aborted.",
                             std::to_string(sent) + " sent, 0 failed, " + std::to_string(10 - sent) + " not sent.")});
  EXPECT_EQ(countLines("destroyed."), 2u);
  EXPECT_EQ(control<QProgressBar>("progressBar")->value(), 0);
  EXPECT_EQ(button("sendEmailButton")->text(), "Send Email");
  EXPECT_TRUE(button("sendEmailButton")->isEnabled());
}

TEST_F(SendMessageWindowTest, SmsConfirmationNoAndZeroTotalStartNothing) {
  window->fillLists({addPerson("A", "", "+201"), addPerson("B", "", "+202"), addPerson("C", "", "+203")});
  window->show();
  control<QPlainTextEdit>("smsEdit")->setPlainText("Hello");
  button("sendSmsButton")->click();
  // Three messages for 0.168$ make 0.056$ each. No answer has been queued for this question, and
  // what follows is the outcome of a No.
  EXPECT_EQ(ui.questions, std::vector<std::string>{"SMS Bulk Confirmation: You are going to send 3 with a total cost "
                                                   "of 0.168$\nDo you want to proceed ?"});
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Bulk SMS canceled"});
  EXPECT_TRUE(window->idle(messaging::SendKind::Sms));
  // The question comes before the send is set up, so a refusal leaves no line in the log and no
  // worker behind.
  EXPECT_EQ(control<QPlainTextEdit>("logEdit")->toPlainText(), "");
  EXPECT_EQ(button("sendSmsButton")->text(), "Send SMS");

  // No number checked: the text alone enables the button, and nothing starts.
  auto* list = control<QTreeWidget>("smsContactList");
  for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  control<QPlainTextEdit>("smsEdit")->setPlainText("Hello again");
  ui.messages.clear();
  button("sendSmsButton")->click();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Zero total sms to send."});
  // Still the one question from before: an empty total is told at once, without asking the user to
  // agree to a cost of nothing.
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_TRUE(window->idle(messaging::SendKind::Sms));
}

TEST_F(SendMessageWindowTest, SmsSendCutsTheTextAndReachesEveryNumber) {
  startSms();
  window->fillLists({addPerson("A", "", "+201"), addPerson("B", "", "+202")});
  window->show();
  // 320 characters fill two parts of 160 exactly, so the counter shows 160 in the last part and
  // not a third, empty one.
  control<QPlainTextEdit>("smsEdit")->setPlainText(QString(320, 'x'));
  EXPECT_EQ(control<QLineEdit>("smsCounterEdit")->text(), "320 / 160 / 2");
  ui.answers.push_back(true);
  button("sendSmsButton")->click();
  ASSERT_EQ(ui.questions.size(), 1u);
  // Two parts to each of two numbers are 4 messages, and 4 at 0.056$ make 0.224$.
  EXPECT_NE(ui.questions[0].find("send 4 with a total cost of 0.224$"), std::string::npos) << ui.questions[0];
  EXPECT_EQ(button("sendSmsButton")->text(), "Abort");
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{endText("Your bulk SMS request has been done.", "2 sent, 0 failed, 0 not sent.")});
  // The peer counts a request for each part, while the summary and the log's results count
  // contacts: 4 requests, 2 sent.
  EXPECT_EQ(received(), 4u);
  EXPECT_EQ(countLines(", Result : true"), 2u);
  EXPECT_EQ(button("sendSmsButton")->text(), "Send SMS");
}

TEST_F(SendMessageWindowTest, AttachmentIsChosenRemovedOrAskedFor) {
  window->show();
  // An empty answer stands for a dialog the user cancelled.
  file_dialogs::queueAnswer(std::nullopt);
  button("attachmentButton")->click();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Select a file to attach"});
  EXPECT_EQ(control<QLineEdit>("attachmentEdit")->text(), "");

  const std::string file = (m_dir.path() / "notes.txt").string();
  file_dialogs::queueAnswer(QString::fromStdString(file));
  button("attachmentButton")->click();
  EXPECT_EQ(control<QLineEdit>("attachmentEdit")->text().toStdString(), file);
  EXPECT_EQ(button("attachmentButton")->text(), "X");
  // With a file chosen the same button removes it. No answer is queued for this click, since no
  // file dialog is meant to open.
  button("attachmentButton")->click();
  EXPECT_EQ(control<QLineEdit>("attachmentEdit")->text(), "");
  EXPECT_EQ(button("attachmentButton")->text(), "...");
}

// ---- Abort, outcome, retry and the checks before sending ----

TEST_F(SendMessageWindowTest, NothingIsSentWithoutItsAttachmentOrWithAnEmptyPartTheUserDidNotConfirm) {
  // The answers are given in the order of the questions. The attachment is checked before any
  // question is asked, and a No ends the checks, so those cases list one answer and one question
  // at most.
  struct Case {
    const char* name;
    const char* subject;
    const char* body;
    bool attachmentGone;
    std::vector<bool> answers;
    std::vector<std::string> questions;
    std::string message;  // shown instead of sending; empty when the send goes
  };
  const std::vector<Case> cases = {
      {"attachment gone",
       "News",
       "Hello",
       true,
       {},
       {},
       "The attachment gone.pdf no longer exists. Nothing was sent: "
       "choose the file again or remove the attachment."},
      {"no subject, not confirmed", "", "Hello", false, {false}, {"Tolvane: Send without a subject?"}, ""},
      {"no message, not confirmed", "News", "", false, {false}, {"Tolvane: Send without a message?"}, ""},
      {"both empty, both confirmed",
       "",
       "",
       false,
       {true, true},
       {"Tolvane: Send without a subject?", "Tolvane: Send without a message?"},
       ""},
  };
  startSmtp();
  showWithEmails(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    ui.questions.clear();
    ui.answers.assign(c.answers.begin(), c.answers.end());
    control<QLineEdit>("emailSubjectEdit")->setText(c.subject);
    control<QPlainTextEdit>("emailMessageEdit")->setPlainText(c.body);
    // The path lies in the test's own folder but no such file is created, which makes it an
    // attachment that has vanished since it was chosen.
    control<QLineEdit>("attachmentEdit")
        ->setText(c.attachmentGone ? QString::fromStdString((m_dir.path() / "gone.pdf").string()) : QString());
    const std::size_t before = received();
    button("sendEmailButton")->click();
    EXPECT_EQ(ui.questions, c.questions);
    // In this table only the case with two answers goes on to send. A new case that sends after
    // one answer, or after none, would need a field of its own for this.
    const bool sends = c.answers.size() == 2;
    if (sends) {
      ASSERT_TRUE(waitForMessage());
      EXPECT_EQ(received() - before, 1u);
    } else {
      EXPECT_EQ(window->state(messaging::SendKind::Email), SendMessageWindow::SendState::Idle);
      // A send the user declined ends without a message; the table marks that with an empty text,
      // which has to become an empty list here.
      EXPECT_EQ(ui.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
      EXPECT_EQ(received(), before);
    }
  }
}

// ---- Lock ----

TEST_F(SendMessageWindowTest, LockEmptiesTheListsAndTheLogAndWaitsForOrAbortsASendFirst) {
  const std::string question = "Tolvane: A message is being sent. Abort the send and lock the program?";
  // locksAtOnce is read directly after the request, locksAfterTheSend once the send has ended. A
  // case with neither expects the program to stay unlocked.
  struct Case {
    const char* name;
    bool sendRuns;
    LockTrigger trigger;
    std::vector<bool> answers;
    bool locksAtOnce;
    bool locksAfterTheSend;  // otherwise the send ends and nothing is locked
    bool aborted;            // the send was cut rather than finished
  };
  const Case cases[] = {
      {"nothing sending, by hand", false, LockTrigger::ByHand, {}, true, false, false},
      {"by hand, the user keeps the send", true, LockTrigger::ByHand, {false}, false, false, false},
      {"by hand, the user aborts the send", true, LockTrigger::ByHand, {true}, false, true, true},
      {"by itself, the send ends first", true, LockTrigger::Automatic, {}, false, true, false},
  };
  // Connects the two windows, so that a lock asked for in the main window takes the send window's
  // running send into account.
  linkLocking(*form, *window);
  // An unlock loads the settings again: they must hold the sender.
  ASSERT_TRUE(session->saveSettings(session->programPassword()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one program and an earlier one may have left it locked, so it is unlocked
    // before the window is used again.
    if (locked()) {
      typePassword("admin");
      click("activateButton");
      ASSERT_FALSE(locked());
    }
    // A new peer for each case makes received() count that case alone. One worker at 400 ms an
    // email needs over a second and a half for four, time enough to ask for the lock in between.
    startSmtp({"--delay-ms", "400"});
    session->settings().maxThreads = 1;
    showWithEmails(4);
    control<QRadioButton>("sendOneEmailPerContactRadio")->setChecked(true);
    ui.messages.clear();
    ui.questions.clear();
    ui.answers.assign(c.answers.begin(), c.answers.end());
    if (c.sendRuns) {
      button("sendEmailButton")->click();
      ASSERT_TRUE(waitFor([this] { return countLines("Assigned Email Job Number 1") == 1; }));
    } else {
      // Puts something into the log where no send has written any, so that emptying it at the lock
      // can be seen.
      control<QPlainTextEdit>("logEdit")->setPlainText("a contact's address");
    }

    if (c.trigger == LockTrigger::ByHand) {
      button("lockProgramButton")->click();
    } else {
      // This trigger asks no question: there may be nobody to answer, so the send runs to its end
      // and the lock follows.
      form->requestLock(LockTrigger::Automatic);
    }
    EXPECT_EQ(ui.questions, c.answers.empty() ? std::vector<std::string>{} : std::vector<std::string>{question});
    EXPECT_EQ(locked(), c.locksAtOnce);
    if (c.sendRuns) {
      ASSERT_TRUE(
          waitFor([this] { return window->state(messaging::SendKind::Email) == SendMessageWindow::SendState::Idle; }));
      // Gives events still queued a turn, so that a lock following the end of the send is in place
      // before it is read.
      QCoreApplication::processEvents();
      EXPECT_EQ(locked(), c.locksAfterTheSend);
      // All four went out unless the send was cut; a cut one says nothing when the lock follows.
      if (c.aborted) {
        EXPECT_LT(received(), 4u);
      } else {
        EXPECT_EQ(received(), 4u);
      }
      // A send that was kept reports its end as usual, one message. Where the lock follows there
      // must be none, since nothing of the send may stay on the screen.
      EXPECT_EQ(ui.messages.size(), c.locksAfterTheSend ? 0u : 1u);
    }
    const bool nowLocked = locked();
    const auto* emailList = control<QTreeWidget>("emailContactList");
    // Comparing with nowLocked checks both directions: a lock empties the list and the log and
    // hides the window, and without a lock all three are left as they were.
    EXPECT_EQ(emailList->topLevelItemCount() == 0, nowLocked);
    EXPECT_EQ(control<QPlainTextEdit>("logEdit")->toPlainText().isEmpty(), nowLocked);
    EXPECT_EQ(window->isVisible(), !nowLocked);
    // A lock request must not stay pending, or it would take effect at the end of some later send.
    EXPECT_FALSE(window->lockWaiting());
  }
}

TEST_F(SendMessageWindowTest, ALoginOverAnUnencryptedConnectionIsRefusedBeforeAnythingIsSent) {
  startSmtp({"--auth", "zoe", "secret"});
  Settings& settings = session->settings();
  settings.useAuthentication = true;
  settings.smtpUserName = "zoe";
  settings.smtpPassword = "secret";
  // A login together with a plain connection is the combination that must be refused.
  settings.smtpSecurity = SmtpSecurity::None;
  showWithEmails(1);
  button("sendEmailButton")->click();
  // Read without waiting, because the refusal comes within the click, before any worker is
  // started.
  EXPECT_EQ(ui.messages, std::vector<std::string>{"The login would travel unencrypted: choose STARTTLS or SSL/TLS as "
                                                  "the connection security, or turn the login off."});
  EXPECT_EQ(window->state(messaging::SendKind::Email), SendMessageWindow::SendState::Idle);
  EXPECT_EQ(control<QPlainTextEdit>("logEdit")->toPlainText(), "");
  // Passes when the peer has written no file or an empty one; either way no connection left an
  // event.
  EXPECT_FALSE(std::filesystem::exists(m_out) && !readLines(m_out).empty());
}

TEST_F(SendMessageWindowTest, WorkersRefusedByTheLiveLimitAreToldByTheWindow) {
  startSmtp({"--silent"});
  session->settings().maxThreads = 1;
  showWithEmails(2);
  control<QRadioButton>("sendOneEmailPerContactRadio")->setChecked(true);
  // Another send of the session already holds the one email worker allowed.
  SendRecord other;
  // The holder counts against the same census as the window, and the silent peer keeps its worker
  // alive. It is declared after the record its callbacks write to, so it is destroyed first and
  // they never outlive their target.
  messaging::EmailSend holder(session->workerCensus(), other.callbacks(),
                              messaging::NetworkOptions{"", 5000ms, 5000ms, 5000ms});
  // The test rests on the holder really having its one worker, so it stops here if none was
  // started.
  ASSERT_EQ(holder
                .start({"127.0.0.1", m_server->port(), "", "", "", "a@example.org", SmtpSecurity::None},
                       {"Hi", "Hi", "", false}, {"b@example.org"}, 1)
                .started,
            1);
  button("sendEmailButton")->click();
  // Two messages are awaited: the refusal of the worker, then the end of a send in which no email
  // was tried.
  ASSERT_TRUE(waitFor([this] { return ui.messages.size() >= 2; }));
  EXPECT_EQ(ui.messages[0], "Max object instances reached. (1)");
  // Both recipients count as not sent rather than failed, because no worker took up their emails.
  EXPECT_EQ(ui.messages[1], endText("Your bulk mail request has been done.", "0 sent, 0 failed, 2 not sent."));
  holder.requestStop();
  // The holder's worker has to end before the objects of this test go away.
  ASSERT_TRUE(other.waitUntilEnded(5s));
}

// ---- Fields in the text ----

TEST_F(SendMessageWindowTest, EachContactGetsTheEmailFilledWithItsFieldsAndUnknownNamesAreRefused) {
  startSmtp();
  showWithEmails(3);
  control<QRadioButton>("sendOneEmailPerContactRadio")->setChecked(true);
  control<QLineEdit>("emailSubjectEdit")->setText("News for {Name}");
  // "{name}" is accepted although the list of fields writes {Name}, so letter case does not
  // matter; only the misspelt "{Nmae}" is unknown and stops the send.
  control<QPlainTextEdit>("emailMessageEdit")->setPlainText("Dear {name} {Surname} ({Nmae})");
  button("sendEmailButton")->click();
  ASSERT_EQ(ui.messages.size(), 1u);
  // Only the beginning is compared, enough to pin the field and the place; the rest of the message
  // may change its wording.
  EXPECT_EQ(ui.messages[0].substr(0, 38), "Unknown field {Nmae} in the message. T");
  EXPECT_EQ(window->state(messaging::SendKind::Email), SendMessageWindow::SendState::Idle);

  // One email to all cannot carry a field.
  control<QPlainTextEdit>("emailMessageEdit")->setPlainText("Dear {name} {Surname}, {{braces}}");
  control<QRadioButton>("sendOneEmailToAllRadio")->setChecked(true);
  ui.messages.clear();
  button("sendEmailButton")->click();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].substr(0, 54), "The field {Name} in the subject is filled per contact,");
  // Covers both refusals above: nothing had reached the peer before the valid send.
  EXPECT_EQ(received(), 0u);

  control<QRadioButton>("sendOneEmailPerContactRadio")->setChecked(true);
  ui.messages.clear();
  button("sendEmailButton")->click();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(ui.messages, std::vector<std::string>{doneText("3 sent, 0 failed, 0 not sent.")});
  std::map<std::string, std::pair<std::string, std::string>> got;  // recipient: subject, text
  for (const std::string& line : readLines(m_out)) {
    const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    if (record["event"].toString() != "message") continue;
    // With one email per contact each message has a single recipient, so the first entry is enough
    // as the key.
    got[record["rcpt_tos"].toArray().at(0).toString().toStdString()] = {record["subject"].toString().toStdString(),
                                                                        record["text"].toString().toStdString()};
  }
  // The doubled braces come out as single ones and are not taken for a field: "{{braces}}" becomes
  // "{braces}".
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"p1@example.org", {"News for P1", "Dear P1 SP1, {braces}\r\n"}},
      {"p2@example.org", {"News for P2", "Dear P2 SP2, {braces}\r\n"}},
      {"p3@example.org", {"News for P3", "Dear P3 SP3, {braces}\r\n"}},
  };
  EXPECT_EQ(got, expected);
}

TEST_F(SendMessageWindowTest, PreviewShowsEachCheckedContactsMessageAndCountsEmptyFields) {
  // The second contact has no name, so its surname is a bare "S" and its nickname a bare "n", and
  // a field {Name} in the text is empty for it.
  window->fillLists({addPerson("Ann", "ann@example.org", ""), addPerson("", "anon@example.org", ""),
                     addPerson("Bo", "bo@example.org", ""), addPerson("Cy", "cy@example.org", "")});
  window->show();
  auto* list = control<QTreeWidget>("emailContactList");
  list->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
  // The preview opens at the selected contact, here the second of the three that are checked.
  list->setCurrentItem(list->topLevelItem(1));
  control<QLineEdit>("emailSubjectEdit")->setText("For {Nickname}");
  control<QPlainTextEdit>("emailMessageEdit")->setPlainText("Hi {Name}!");
  button("previewEmailButton")->click();
  auto* dialog = window->findChild<QDialog*>("messagePreviewDialog");
  ASSERT_NE(dialog, nullptr);
  const auto label = [dialog](const char* name) { return dialog->findChild<QLabel*>(name)->text().toStdString(); };
  // Joins the recipient, the subject and the text into one line, so each step through the preview
  // is checked as a whole.
  const auto shown = [&] {
    return label("previewRecipientLabel") + " | " + label("previewSubjectLabel") + " | " +
           dialog->findChild<QPlainTextEdit*>("previewTextEdit")->toPlainText().toStdString();
  };
  // The selected contact first; the unchecked one is never shown.
  EXPECT_EQ(shown(), "2 of 3: S <anon@example.org> | Subject: For n | Hi !");
  // Only {Name} is empty, and only for the second contact; its nickname still has the "n", so the
  // subject does not count as empty.
  EXPECT_EQ(label("previewEmptyLabel"), "1 of the 3 contacts get an empty field.");
  auto* previous = dialog->findChild<QPushButton*>("previewPreviousButton");
  auto* next = dialog->findChild<QPushButton*>("previewNextButton");
  next->click();
  EXPECT_EQ(shown(), "3 of 3: Bo SBo <bo@example.org> | Subject: For nBo | Hi Bo!");
  // The third is the last checked contact: the unchecked fourth must not be reachable.
  EXPECT_FALSE(next->isEnabled());
  previous->click();
  // Two steps back lead from the third contact to the first, where the button for going back is
  // disabled.
  previous->click();
  EXPECT_EQ(shown(), "1 of 3: Ann SAnn <ann@example.org> | Subject: For nAnn | Hi Ann!");
  EXPECT_FALSE(previous->isEnabled());
  dialog->findChild<QPushButton*>("previewCloseButton")->click();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(control<QPlainTextEdit>("logEdit")->toPlainText(), "");
}

TEST_F(SendMessageWindowTest, SmsPartsCounterAndCostAreCountedPerContactAfterItsFieldsAreFilled) {
  startSms();
  // 170 letters of name: "Hi " + name + "!" goes in two parts; "Hi Bo!" in one.
  const std::string longName(170, 'a');
  window->fillLists({addPerson(longName, "", "+201"), addPerson("Bo", "", "+202")});
  window->show();
  control<QPlainTextEdit>("smsEdit")->setPlainText("Hi {Nmae}!");
  button("sendSmsButton")->click();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].substr(0, 36), "Unknown field {Nmae} in the message.");
  // An unknown field is refused before the cost is worked out, so the user is not asked to agree
  // to it.
  EXPECT_TRUE(ui.questions.empty());

  control<QPlainTextEdit>("smsEdit")->setPlainText("Hi {Name}!");
  // Counted as the first checked contact gets it.
  EXPECT_EQ(control<QLineEdit>("smsCounterEdit")->text(), "174 / 14 / 2");
  ui.messages.clear();
  ui.answers.push_back(true);
  button("sendSmsButton")->click();
  ASSERT_EQ(ui.questions.size(), 1u);
  // Two parts for the long name and one for Bo are 3 messages, at 0.056$ each 0.168$. Counting the
  // unfilled text for both contacts would give 2.
  EXPECT_NE(ui.questions[0].find("send 3 with a total cost of 0.168$"), std::string::npos) << ui.questions[0];
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{endText("Your bulk SMS request has been done.", "2 sent, 0 failed, 0 not sent.")});
  EXPECT_EQ(received(), 3u);
  // Looks for Bo's request among the three, in its encoded form, where "%21" is the exclamation
  // mark.
  bool bo = false;
  for (const std::string& line : readLines(m_out))
    bo = bo || line.find("to=%2B202&text=Hi%20Bo%21") != std::string::npos;
  EXPECT_TRUE(bo);
}

TEST_F(SendMessageWindowTest, SmsCounterFollowsTheTicksOfTheContactItIsFilledWith) {
  const std::string longName(170, 'a');
  window->fillLists({addPerson(longName, "", "+201"), addPerson("Bo", "", "+202")});
  window->show();
  control<QPlainTextEdit>("smsEdit")->setPlainText("Hi {Name}!");
  auto* list = control<QTreeWidget>("smsContactList");
  auto* counter = control<QLineEdit>("smsCounterEdit");
  EXPECT_EQ(counter->text(), "174 / 14 / 2");
  list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(counter->text(), "6 / 6 / 1");  // "Hi Bo!"
  list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  // "Hi {Name}!" is 10 characters as typed, and its two braces take one more each.
  EXPECT_EQ(counter->text(), "12 / 12 / 1");  // nobody checked: the text as typed, each brace counting two
  // Ticking the first contact again brings back its counts: the counter follows the checks and not
  // only changes of the text.
  list->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(counter->text(), "174 / 14 / 2");
}

// ---- Recorded sends ----

// How many messages each recipient got from the SMTP peer.
std::map<std::string, int> recipientsIn(const std::filesystem::path& events) {
  // Records of other events have no recipients, so the inner loop runs zero times for them and
  // needs no filter by type.
  std::map<std::string, int> got;
  for (const std::string& line : readLines(events)) {
    for (const auto& rcpt :
         QJsonDocument::fromJson(QByteArray::fromStdString(line)).object()[QStringLiteral("rcpt_tos")].toArray())
      ++got[rcpt.toString().toStdString()];
  }
  return got;
}

TEST_F(SendMessageWindowTest, UnknownRecipientsAreSentToOnlyWhenTickedAndASendCanBeDeleted) {
  startSmtp();
  Database& database = store().database();
  // The send is written straight into the database, to stand for one left over from an earlier run
  // of the program.
  messaging::RecordedSend send;
  send.subject = "Left over";
  send.text = "Hello";
  send.oneToAll = false;
  for (int i = 1; i <= 3; ++i)
    send.recipients.push_back({0, joinText("p", std::to_string(i), "@example.org"), {}, {}, {}, {}});
  const std::int32_t id = messaging::recordSend(database, send);
  // The recipients are addressed by their position from 0: the first is sent, the second was being
  // sent, and the third keeps its first state and is still waiting.
  messaging::markRecipient(database, id, 0, messaging::RecipientState::Sent);
  // The program died after handing this one over.
  messaging::markRecipient(database, id, 1, messaging::RecipientState::Sending);
  // The window learns of recorded sends here, so this comes before the check of the button's
  // caption.
  window->prepareToShow();
  window->show();
  ASSERT_EQ(button("recordedSendsButton")->text(), "Resume...");

  button("recordedSendsButton")->click();
  auto* dialog = window->findChild<RecordedSendsDialog*>();
  ASSERT_TRUE(dialog == nullptr || dialog->isVisible());
  ASSERT_NE(dialog, nullptr);
  auto* recipients = dialog->findChild<QTreeWidget*>("recipientList");
  ASSERT_EQ(recipients->topLevelItemCount(), 3);
  // A recipient left in the state Sending may or may not have got the message, so it is shown as
  // unknown and starts unchecked; sending again must be the user's own choice.
  EXPECT_EQ(recipients->topLevelItem(1)->text(1), "unknown");
  EXPECT_EQ(recipients->topLevelItem(1)->checkState(0), Qt::Unchecked);
  EXPECT_TRUE(dialog->findChild<QLabel*>("unknownLabel")->isVisibleTo(dialog));
  dialog->findChild<QPushButton*>("resumeButton")->click();
  ASSERT_TRUE(waitForMessage());
  // Only the waiting recipient is reached: the first had been sent to, and the unknown one was not
  // ticked.
  EXPECT_EQ(recipientsIn(m_out), (std::map<std::string, int>{{"p3@example.org", 1}}));

  // Ticked, the unknown one is sent to as well.
  ui.messages.clear();
  button("recordedSendsButton")->click();
  // The dialog and its list are looked up anew after each opening, since the pointers from before
  // belong to an earlier one.
  dialog = window->findChild<RecordedSendsDialog*>();
  ASSERT_NE(dialog, nullptr);
  recipients = dialog->findChild<QTreeWidget*>("recipientList");
  recipients->topLevelItem(1)->setCheckState(0, Qt::Checked);
  dialog->findChild<QPushButton*>("resumeButton")->click();
  ASSERT_TRUE(waitForMessage());
  // The same peer has recorded both runs, so p3 still has its single message and only p2 is new.
  EXPECT_EQ(recipientsIn(m_out), (std::map<std::string, int>{{"p2@example.org", 1}, {"p3@example.org", 1}}));
  // Nothing is left to resume, yet the finished send stays on record and can be opened and
  // deleted.
  EXPECT_EQ(button("recordedSendsButton")->text(), "Sends...");

  button("recordedSendsButton")->click();
  dialog = window->findChild<RecordedSendsDialog*>();
  ASSERT_NE(dialog, nullptr);
  // Deleting asks for confirmation, and the answer has to be queued before the click.
  ui.answers.push_back(true);
  dialog->findChild<QPushButton*>("deleteButton")->click();
  EXPECT_EQ(dialog->findChild<QTreeWidget*>("sendList")->topLevelItemCount(), 0);
  // Checks the database as well as the list, so the send is gone for good and not merely from the
  // view.
  EXPECT_TRUE(messaging::listSends(database).empty());
}

}  // namespace
}  // namespace tolvane::test
