// Contacts files handed over by the desktop: dropped on the main window, or
// named on the command line, they open in the import preview once the window
// is unlocked.
#include "gui/file_opening.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "build_settings.h"
#include "gui/main_window_fixture.h"

namespace tolvane::test {
namespace {

class FileOpeningTest : public MainWindowTest {
protected:
  FileOpeningTest() {
    start();
    opening = new FileOpening(*form, [this](const std::string& file) { opened.push_back(file); });
  }

  // As the desktop delivers a drop of `urls` on the window.
  bool drop(const QList<QUrl>& urls) const {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &dropped);
    QCoreApplication::processEvents();
    return dropped.isAccepted();
  }

  FileOpening* opening = nullptr;
  std::vector<std::string> opened;
};

TEST_F(FileOpeningTest, ADroppedFileOpensInThePreviewAfterTheDrop) {
  ASSERT_FALSE(locked());
  EXPECT_TRUE(drop({QUrl::fromLocalFile(QStringLiteral("/tmp/people.vcf"))}));
  EXPECT_EQ(opened, std::vector<std::string>{"/tmp/people.vcf"});
  // What is not a local file is refused at the door.
  EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/people.vcf"))}));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(FileOpeningTest, WhileLockedTheFileWaitsForTheUnlock) {
  form->lockProgram();
  ASSERT_TRUE(locked());
  opening->open("/tmp/named.csv");
  EXPECT_TRUE(drop({QUrl::fromLocalFile(QStringLiteral("/tmp/dropped.vcf"))}));
  QCoreApplication::processEvents();
  EXPECT_TRUE(opened.empty());

  typePassword("not the password");
  QTest::keyClick(find<QLineEdit>("passwordEdit"), Qt::Key_Enter);
  waitForUnlock();
  EXPECT_TRUE(opened.empty()) << "a wrong password opens nothing";

  m_ui.clear();
  typePassword(std::string(build::DefaultProgramPassword));
  QTest::keyClick(find<QLineEdit>("passwordEdit"), Qt::Key_Enter);
  waitForUnlock();
  ASSERT_FALSE(locked());
  EXPECT_EQ(opened, (std::vector<std::string>{"/tmp/named.csv", "/tmp/dropped.vcf"}));
  EXPECT_TRUE(opening->waiting().empty());
}

}  // namespace
}  // namespace tolvane::test
