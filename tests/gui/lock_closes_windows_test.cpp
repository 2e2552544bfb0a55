/*
 * Opens five modal windows in turn over an unlocked main window, requests an automatic lock from
 * inside each one's modal loop, and checks that the window was rejected, the lists emptied and the
 * store disconnected. Each round then unlocks again with the default password and confirms that
 * the single stored contact is unchanged. The dialogs, the session and that contact are shared by
 * the rounds, so a round has to end unlocked before the next can begin.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <vector>

#include "build_settings.h"
#include "gui/editors_fixture.h"
#include "gui/import_preview_dialog.h"
#include "gui/message_preview_dialog.h"
#include "gui/settings_dialog.h"
#include "session/session.h"
#include "support/temp_dir.h"

namespace tolvane::test {
namespace {

using LockClosesWindowsTest = EditorsTest;

// A lock by itself while a window that shows contact data is open: the window
// is closed as Cancel would close it, nothing it held is saved, and the lists
// behind it are empty.
TEST_F(LockClosesWindowsTest, AnAutomaticLockClosesEveryModalWindowBeforeEmptyingTheLists) {
  const std::int32_t id = addContact({{ContactField::Name, "Ottilie"}, {ContactField::Email, "ottilie@example.org"}});
  writeFileBytes("people.csv", "Name,Email\r\nUrsula,ursula@example.org\r\n");
  ImportPreviewDialog importPreview(store(), formMain.get());
  SettingsDialog settingsWindow(*session, formMain.get());
  MessagePreviewDialog messagePreview({{"Ottilie <ottilie@example.org>", "Hello", "Hello Ottilie", false}}, 0, true,
                                      formMain.get());
  struct Case {
    const char* name;
    QDialog* window;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"contact window", contactWindow.get(),
       [&] {
         // A failed ASSERT returns from this lambda alone, so exec() is skipped and the rounds go
         // on.
         ASSERT_TRUE(prepareContact(EditMode::Update, id));
         contactEdit("nameEdit")->setText("Edited but never saved");
         contactWindow->exec();
       }},
      {"category window", categoryWindow.get(), [&] { categoryWindow->edit(EditMode::Create, ""); }},
      {"import preview", &importPreview, [&] { EXPECT_FALSE(importPreview.run("people.csv")); }},
      {"message preview", &messagePreview, [&] { messagePreview.exec(); }},
      {"settings window", &settingsWindow, [&] { settingsWindow.exec(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refill();
    // With nothing listed beforehand, the zero row counts below would prove nothing.
    ASSERT_GT(listedContactIds().size(), 0u);
    const bool ran = whileModal(
        *c.window, [&] { formMain->requestLock(LockTrigger::Automatic); }, [&] { c.open(); });
    // A window that never opened is also invisible, and its result is Rejected by default, so the
    // checks after this one mean something only if the loop ran.
    EXPECT_TRUE(ran) << "no modal loop ran";
    EXPECT_FALSE(c.window->isVisible());
    EXPECT_EQ(c.window->result(), QDialog::Rejected);
    EXPECT_TRUE(formMain->lockPanelShown());
    EXPECT_EQ(categoryList()->model()->rowCount(), 0);
    EXPECT_EQ(contactList()->model()->rowCount(), 0);
    EXPECT_FALSE(session->store().isConnected());
    // Unlocked again, nothing the window held was saved.
    find<QLineEdit>(*formMain, "passwordEdit")->setText(QString::fromUtf8(build::DefaultProgramPassword));
    QTest::mouseClick(mainButton("activateButton"), Qt::LeftButton);
    // The unlock ends through the event loop, so events are pumped until it does, for at most 30
    // seconds.
    QElapsedTimer waited;
    waited.start();
    while (formMain->unlockRunning() && waited.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(formMain->lockPanelShown());
    EXPECT_EQ(store().contactById(id)->name(), "Ottilie");
    // Had the import run, Ursula's id would be listed beside this one.
    EXPECT_EQ(listedContactIds(), std::vector<std::int32_t>{id}) << "the import went ahead";
  }
}

}  // namespace
}  // namespace tolvane::test
