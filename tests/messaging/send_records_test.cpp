// The records of sends on the real encrypted store.
#include "messaging/send_records.h"

#include <gtest/gtest.h>

#include <thread>

#include "messaging/recorded_jobs.h"
#include "store/store_fixture.h"

namespace tolvane::messaging {
namespace {

using test::selectAll;

// Each test starts from a store that was closed and activated again, so the send tables are there
// without the test making them.
class MessagingSendRecords : public test::StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    // As every unlock does.
    session().closeStore();
    ASSERT_TRUE(session().openStore(StoreOpening::Activate).connected);
  }

  // Five recipients, the third with a name beyond ASCII in its filled text.
  static RecordedSend fiveRecipients() {
    // Contact ids run from 1 to 5 while positions run from 0 to 4, so contact 3 with the non-ASCII
    // name sits at position 2. The send itself keeps the {Name} field in its texts; each recipient
    // holds the filled result.
    RecordedSend send;
    send.kind = SendKind::Email;
    send.started = "2026-12-16 05:40";
    send.subject = "Hello {Name}";
    send.text = "Dear {Name},\n";
    for (int i = 1; i <= 5; ++i) {
      const std::string name = i == 3 ? "Åsa 李" : "P" + std::to_string(i);
      // The state is left at its default, which reads back as Waiting for a recipient that nothing
      // has marked.
      send.recipients.push_back(
          {i, "p" + std::to_string(i) + "@example.org", "Hello " + name, "Dear " + name + ",\n", {}, {}});
    }
    return send;
  }
};

TEST_F(MessagingSendRecords, TheSessionMakesTheTablesBesideTheContactsAtEveryOpening) {
  const test::Rows tables = selectAll(database(),
                                      "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE "
                                      "'message_send%' ORDER BY name");
  EXPECT_EQ(tables, (test::Rows{{"message_send"}, {"message_send_recipient"}}));
  // A store from before the records: they come back at the next opening, the contacts kept.
  const std::int32_t contact = store().addContact(test::contactTexts("Ann"), {*store().categoryByName("General")});
  database().execute("DROP TABLE message_send");
  database().execute("DROP TABLE message_send_recipient");
  // The contact was added before the tables were dropped, so finding it after this reopening shows
  // that making them again leaves the other data alone.
  session().closeStore();
  ASSERT_TRUE(session().openStore(StoreOpening::Activate).connected);
  EXPECT_TRUE(listSends(database()).empty());
  EXPECT_TRUE(store().contactById(contact).has_value());
  ensureSendTables(database());  // again: nothing changes
}

TEST_F(MessagingSendRecords, StatesAreKeptPerRecipientAndTheResumeTakesWaitingAndFailedOnly) {
  const std::int32_t id = recordSend(database(), fiveRecipients());
  // Positions count from 0. After these marks position 2 is left at Sending, position 3 was never
  // touched, and position 4 went through Sending to Sent.
  markRecipient(database(), id, 0, RecipientState::Sent);
  markRecipient(database(), id, 1, RecipientState::Failed, "550 5.1.1 unknown recipient");
  markRecipient(database(), id, 2, RecipientState::Sending);
  markRecipient(database(), id, 4, RecipientState::Sending);
  markRecipient(database(), id, 4, RecipientState::Sent);

  const std::optional<RecordedSend> send = readSend(database(), id);
  ASSERT_TRUE(send.has_value());
  EXPECT_EQ(send->subject, "Hello {Name}");
  EXPECT_EQ(send->started, "2026-12-16 05:40");
  ASSERT_EQ(send->recipients.size(), 5u);
  EXPECT_EQ(send->recipients[2].subject, "Hello Åsa 李");
  EXPECT_EQ(send->recipients[1].reason, "550 5.1.1 unknown recipient");
  const std::vector<RecipientState> states{RecipientState::Sent, RecipientState::Failed, RecipientState::Sending,
                                           RecipientState::Waiting, RecipientState::Sent};
  for (std::size_t i = 0; i < states.size(); ++i) EXPECT_EQ(send->recipients[i].state, states[i]) << i;

  // A recipient still at Sending may or may not have got the message, so it counts as unknown and
  // a resume leaves it out. Naming position 2 in the second argument takes it in, and the result
  // stays in ascending order: 1, 2, 3.
  EXPECT_EQ(unknownPositions(*send), (std::vector<std::size_t>{2}));
  EXPECT_EQ(resumePositions(*send), (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(resumePositions(*send, {2}), (std::vector<std::size_t>{1, 2, 3}));

  const std::vector<SendSummary> sends = listSends(database());
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].id, id);
  EXPECT_EQ(sends[0].subject, "Hello {Name}");
  // The five recipients split into 0 and 4 sent, 1 failed, 3 waiting and 2 unknown.
  EXPECT_EQ(sends[0].counts.sent, 2u);
  EXPECT_EQ(sends[0].counts.failed, 1u);
  EXPECT_EQ(sends[0].counts.waiting, 1u);
  EXPECT_EQ(sends[0].counts.unknown, 1u);
  EXPECT_FALSE(sends[0].finished());
}

TEST_F(MessagingSendRecords, SendsAreListedNewestFirstAndDeletedWithTheirRecipients) {
  const std::int32_t first = recordSend(database(), fiveRecipients());
  // started is not set here, so recordSend has to fill it in; the value fiveRecipients sets is
  // kept as given.
  RecordedSend sms;
  sms.kind = SendKind::Sms;
  sms.text = "See you";
  sms.recipients.push_back({1, "+4790", {}, {}, {}, {}});
  const std::int32_t second = recordSend(database(), sms);
  std::vector<SendSummary> sends = listSends(database());
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].id, second);
  EXPECT_EQ(sends[0].kind, SendKind::Sms);
  EXPECT_EQ(sends[0].started.size(), 16u);  // stamped when recorded: "YYYY-MM-DD HH:MM"
  EXPECT_EQ(sends[1].id, first);

  // The first call finds the send and returns true; the repeat finds nothing and returns false. Of
  // the six recipient rows, five go with this send and the one of the SMS send stays.
  EXPECT_TRUE(deleteSend(database(), first));
  EXPECT_FALSE(deleteSend(database(), first));
  EXPECT_FALSE(readSend(database(), first).has_value());
  EXPECT_EQ(selectAll(database(), "SELECT COUNT(*) FROM message_send_recipient"), (test::Rows{{"1"}}));
}

TEST_F(MessagingSendRecords, AJournalOnItsOwnConnectionMarksJobsFromManyThreads) {
  // The journal is told of jobs by number, and positions translates them to recipients: with {1,
  // 3, 4}, job 1 is position 3. With oneJobForAll the single job 0 stands for all listed
  // positions, so 0 and 2 both become Sent and the others stay Waiting.
  struct Case {
    const char* name;
    bool oneJobForAll;
    std::vector<std::size_t> positions;  // the jobs' recipients
    std::vector<RecipientState> expected;
  };
  const std::vector<Case> cases = {
      {"one job each",
       false,
       {1, 3, 4},
       {RecipientState::Waiting, RecipientState::Sent, RecipientState::Waiting, RecipientState::Failed,
        RecipientState::Sent}},
      {"one job for all",
       true,
       {0, 2},
       {RecipientState::Sent, RecipientState::Waiting, RecipientState::Sent, RecipientState::Waiting,
        RecipientState::Waiting}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t id = recordSend(database(), fiveRecipients());
    // The journal gets the path and key to open the database itself, so its marks are read back
    // below through a different connection.
    const JobJournal journal =
        journalOf(std::make_shared<SendJournal>(session().databasePath(), session().databaseKey()), id, c.positions,
                  c.oneJobForAll);
    const std::size_t jobs = c.oneJobForAll ? 1 : c.positions.size();
    std::vector<std::thread> workers;
    for (std::size_t job = 0; job < jobs; ++job) {
      // Each thread marks its job as sending before it finishes it. journal and c are captured by
      // reference, so the threads are joined before the loop moves on; job changes while they run
      // and is captured by value.
      workers.emplace_back([&journal, job, &c] {
        journal.sending({job});
        // Only position 3 is refused, which is job 1 of the first case.
        const bool fails = !c.oneJobForAll && c.positions[job] == 3;
        journal.finished(job, fails ? JobRecord{JobOutcome::Failed, "550 refused"} : JobRecord{JobOutcome::Sent, {}});
      });
    }
    for (auto& worker : workers) worker.join();
    const RecordedSend send = *readSend(database(), id);
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(send.recipients[i].state, c.expected[i]) << i;
  }
}

TEST_F(MessagingSendRecords, AJobNotSentWaitsAgainAndOneWhoseAnswerNeverCameStaysUnknown) {
  const std::int32_t id = recordSend(database(), fiveRecipients());
  const JobJournal journal =
      journalOf(std::make_shared<SendJournal>(session().databasePath(), session().databaseKey()), id, {0, 1}, false);
  // Both jobs are announced in one call and then part ways. NotSent puts position 0 back to
  // Waiting, so a resume takes it; Unknown leaves position 1 at Sending, so a resume skips it
  // unless it is named.
  journal.sending({0, 1});
  EXPECT_EQ(readSend(database(), id)->recipients[0].state, RecipientState::Sending);
  journal.finished(0, JobRecord{JobOutcome::NotSent, {}});
  journal.finished(1, JobRecord{JobOutcome::Unknown, "the send was stopped before the server answered"});
  const RecordedSend send = *readSend(database(), id);
  EXPECT_EQ(send.recipients[0].state, RecipientState::Waiting);
  EXPECT_EQ(send.recipients[1].state, RecipientState::Sending);
}

// What a new send records for each recipient, and what a resume of it sends.
TEST(MessagingNewRecords, TextsAreFilledPerRecipientOnlyWhenTheyNameAFieldAndNeverForOneEmailToAll) {
  ContactTexts ann{};
  ann[static_cast<std::size_t>(ContactField::Name)] = "Ann";
  ContactTexts zoe{};
  zoe[static_cast<std::size_t>(ContactField::Name)] = "Zoë {Name}";  // a value is never expanded again
  const std::vector<NewRecipient> recipients = {{1, "ann@example.org", ann}, {2, "zoe@example.org", zoe}};
  struct Case {
    const char* name;
    RecordedSend send;
    std::vector<std::string> subjects, texts;  // recorded per recipient
  };
  // The last value of the email input is the flag for one email to all. An empty expected text
  // means that nothing personal was recorded for the recipient, either because the text names no
  // field or because everyone shares one email.
  const std::vector<Case> cases = {
      {"email with fields",
       newEmailRecord({"Hi {Name}", "Dear {Name}", "", false}, recipients),
       {"Hi Ann", "Hi Zoë {Name}"},
       {"Dear Ann", "Dear Zoë {Name}"}},
      {"email without fields", newEmailRecord({"Hi", "Dear all", "", false}, recipients), {"", ""}, {"", ""}},
      {"one email to all", newEmailRecord({"Hi {Name}", "Dear", "", true}, recipients), {"", ""}, {"", ""}},
      {"SMS with fields", newSmsRecord("Hi {Name}", recipients), {"", ""}, {"Hi Ann", "Hi Zoë {Name}"}},
      {"SMS without fields", newSmsRecord("Hi all", recipients), {"", ""}, {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.send.recipients.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(c.send.recipients[i].contactId, recipients[i].contactId);
      EXPECT_EQ(c.send.recipients[i].address, recipients[i].address);
      EXPECT_EQ(c.send.recipients[i].subject, c.subjects[i]);
      EXPECT_EQ(c.send.recipients[i].text, c.texts[i]);
      EXPECT_EQ(c.send.recipients[i].state, RecipientState::Waiting);
    }
  }
  // A resume of the second recipient sends what was recorded for it.
  const RecordedEmailJobs email = emailJobsOf(cases[0].send, {1});
  // Position 1 is Zoë, whose name holds {Name} literally, so the subject would change if the
  // resume filled the fields again.
  ASSERT_EQ(email.personal.size(), 1u);
  EXPECT_EQ(email.personal[0].subject, "Hi Zoë {Name}");
  EXPECT_EQ(email.addresses, std::vector<std::string>{"zoe@example.org"});
  // cases[3] is the SMS with fields. The outer list is per number and the inner one per part, so
  // one short text to one number gives a single entry in each.
  const RecordedSmsJobs sms = smsJobsOf(cases[3].send, {1});
  EXPECT_EQ(sms.parts, std::vector<std::vector<std::string>>{{"Hi Zoë {Name}"}});
}

}  // namespace
}  // namespace tolvane::messaging
