/*
 * Runs the main window over a fresh settings file and drives it with clicks and typed keys,
 * reading the lists back through their models. Starting and clicking both wait for a running
 * unlock to end, so a test can check the outcome right after the call. The window works on the
 * session by reference and is therefore destroyed before it. Contacts and categories are added
 * straight to the store and appear in the lists only after a refill.
 */
#include "gui/main_window_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include "build_settings.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "store/contact.h"
#include "store/database.h"

namespace tolvane::test {

MainWindowTest::MainWindowTest() {
  // The file is written under a bare name while the session gets the folder's path, so both mean
  // the same file only while m_dir's folder is the working directory.
  SettingsFile::writeInitial(kSettingsFileName, std::string(build::DefaultProgramPassword), kMinKeyCost);
  session = std::make_unique<Session>(m_dir.path(), kMinKeyCost);
}

MainWindowTest::~MainWindowTest() {
  // The window refers to the session, so it goes first.
  form.reset();
  session.reset();
}

void MainWindowTest::start() {
  form = std::make_unique<MainWindow>(*session);
  form->show();
  waitForUnlock();
}

void MainWindowTest::restart() {
  // close() delivers a close event, which destroying the window alone would not.
  form->close();
  form.reset();
  session = std::make_unique<Session>(m_dir.path(), kMinKeyCost);
  start();
}

void MainWindowTest::click(const char* buttonName) const {
  QPushButton* target = button(buttonName);
  // A simulated click on a disabled button does nothing, so this turns a silent miss into a
  // failure.
  ASSERT_TRUE(target->isEnabled()) << buttonName;
  QTest::mouseClick(target, Qt::LeftButton);
  waitForUnlock();
}

void MainWindowTest::waitForUnlock() const {
  // Before start() there is no window to wait for.
  if (form) waitForUnlockEnd(*form);
}

void waitForUnlockEnd(const MainWindow& window) {
  QElapsedTimer timer;
  timer.start();
  while (window.unlockRunning() && timer.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() returns at once when nothing is pending; the short sleep keeps the wait from
    // spinning.
    QThread::msleep(1);
  }
  EXPECT_FALSE(window.unlockRunning()) << "the unlock did not end";
  // What the answer changed is laid out, as it would be before the user sees it.
  QCoreApplication::processEvents();
}

void MainWindowTest::typePassword(const std::string& password) const {
  auto* edit = find<QLineEdit>("passwordEdit");
  edit->clear();
  QTest::keyClicks(edit, QString::fromStdString(password));
}

std::vector<std::string> MainWindowTest::column(const QTreeView* list, int column) {
  std::vector<std::string> texts;
  for (int i = 0; i < rowCount(list); ++i) texts.push_back(cellText(list, i, column));
  return texts;
}

std::vector<std::string> MainWindowTest::categoryNames() const {
  return column(categoryList(), MainWindow::kCategoryNameColumn);
}

std::vector<std::string> MainWindowTest::contactNames() const {
  return column(contactList(), MainWindow::kContactNameColumn);
}

std::vector<bool> MainWindowTest::contactChecks() const {
  std::vector<bool> checks;
  for (int i = 0; i < rowCount(contactList()); ++i) checks.push_back(isChecked(contactList(), i));
  return checks;
}

void MainWindowTest::checkContact(const std::string& name) const {
  const int row = findRow(contactList(), name);
  ASSERT_GE(row, 0) << name;
  // The check state belongs to the name column's item and is set through the model, without a
  // click, so the highlighted row is not touched.
  contactList()->model()->setData(cell(contactList(), row, MainWindow::kContactNameColumn), Qt::Checked,
                                  Qt::CheckStateRole);
}

void MainWindowTest::selectCategory(const std::string& name) const {
  QTreeView* list = categoryList();
  const int row = findRow(list, name);
  ASSERT_GE(row, 0) << name;
  // visualRect() is in viewport coordinates, hence the click on the viewport and not on the list.
  const QRect rect = list->visualRect(cell(list, row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

std::string MainWindowTest::contactsCaption() const { return find<QGroupBox>("contactsGroup")->title().toStdString(); }

std::int32_t MainWindowTest::addCategory(const std::string& name) { return store().addCategory(name); }

std::int32_t MainWindowTest::addContact(const std::string& name, const std::string& surname,
                                        const std::vector<std::string>& categories, const std::string& email) {
  // Value initialization leaves the fields not set below empty.
  ContactTexts texts{};
  texts[static_cast<std::size_t>(ContactField::Name)] = name;
  texts[static_cast<std::size_t>(ContactField::Surname)] = surname;
  texts[static_cast<std::size_t>(ContactField::Nickname)] = "nick " + name;
  texts[static_cast<std::size_t>(ContactField::Email)] = email;
  std::vector<Category> links;
  for (const std::string& category : categories) {
    std::optional<Category> found = store().categoryByName(category);
    // An unknown category fails the test but is left out of the links, so an empty optional is
    // never dereferenced.
    EXPECT_TRUE(found.has_value()) << category;
    if (found) links.push_back(*found);
  }
  return store().addContact(texts, links);
}

void MainWindowTest::refill() const { form->refill(); }

}  // namespace tolvane::test
