#include "app/unforeseen_error.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <stdexcept>

#include "support/recording_ui.h"

namespace tolvane {
namespace {

TEST(RunHandler, ShowsTheErrorAndGoesBackOnYes) {
  test::RecordingUi ui;
  ui.answerNext(true);
  bool after = false;
  runHandler([] { throw std::runtime_error("file is not a database"); });
  runHandler([&after] { after = true; });
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].rfind("file is not a database", 0), 0u) << ui.questions[0];
  EXPECT_TRUE(after);
}

TEST(RunHandler, NoEndsTheProgramAlsoBeforeTheEventLoopRuns) {
  test::RecordingUi ui;
  ui.answerNext(false);
  // As at the main window's first show: the error comes before exec().
  runHandler([] { throw std::runtime_error("disk I/O error"); });
  QTimer::singleShot(2000, [] { QCoreApplication::exit(42); });  // only if the answer was lost
  EXPECT_EQ(QApplication::exec(), 1);
}

}  // namespace
}  // namespace tolvane
