/*
 * Checks what runGuarded makes of an exception from the callable it runs: a general error becomes
 * a question, a NotConnectedError a plain message, and a No ends the program. A RecordingUi, built
 * first in each test, records what is shown and gives the queued answer.
 */
#include "gui/run_guarded.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <stdexcept>
#include <vector>

#include "store/database.h"
#include "support/recording_ui.h"

namespace tolvane {
namespace {

TEST(RunGuarded, ShowsTheErrorAndGoesBackOnYes) {
  test::RecordingUi ui;
  ui.answerNext(true);
  bool after = false;
  runGuarded([] { throw std::runtime_error("file is not a database"); });
  runGuarded([&after] { after = true; });
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].rfind("file is not a database", 0), 0u) << ui.questions[0];
  EXPECT_TRUE(after);
}

TEST(RunGuarded, AStoreClosedUnderAWindowIsToldWithoutAQuestion) {
  test::RecordingUi ui;
  runGuarded([] { throw NotConnectedError("SELECT * FROM category"); });
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(ui.messages,
            (std::vector<test::RecordedMessage>{
                {MessageKind::Plain, "Query cannot be done since you are not connected with a database"}}));
}

TEST(RunGuarded, NoEndsTheProgramAlsoBeforeTheEventLoopRuns) {
  test::RecordingUi ui;
  ui.answerNext(false);
  // As at the main window's first show: the error comes before exec().
  runGuarded([] { throw std::runtime_error("disk I/O error"); });
  // exec() would never return if the No were forgotten, so this timer bounds the wait, and its
  // code 42 cannot be mistaken for the expected 1.
  QTimer::singleShot(2000, [] { QCoreApplication::exit(42); });  // only if the answer was lost
  EXPECT_EQ(QApplication::exec(), 1);
}

}  // namespace
}  // namespace tolvane
