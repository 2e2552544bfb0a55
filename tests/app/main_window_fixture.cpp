/*
 * Gives the window tests a program that behaves as if newly started, and helpers that drive it as
 * a user would. The constructor resets the program-wide state and writes a settings file, Start
 * then shows the window, and the destructor takes everything down again. Because that state is
 * global, it is reset both before and after each test. Helpers that add data go to the store
 * directly, so the window shows the change only after Refill.
 */
#include "main_window_fixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTest>

#include "app/main_lists.h"
#include "app/program_state.h"
#include "build_settings.h"
#include "settings/settings_store.h"
#include "store/contact.h"
#include "store/sqlite_db.h"
#include "store/store_opening.h"

namespace tolvane::test {

void ResetProgramForTest() {
  ResetProgramState();
  // Start-up tries this password first, so a settings file written with the default one opens
  // without the lock panel.
  CurrentProgramPassword = std::string(build::DefaultProgramPassword);
  CurrentSettings = TSettings{};
  DatabaseKey.clear();
}

MainWindowTest::MainWindowTest() {
  ResetProgramForTest();
  // The file must exist before Start. Members are built before this body runs, so the working
  // folder is already in place.
  TAuxuliary::WriteInitialSettings(kSettingsFileName, std::string(build::DefaultProgramPassword));
}

MainWindowTest::~MainWindowTest() {
  // The window goes before the store it shows, and the state is reset last. Members are destroyed
  // after this body, so the folder still exists while the store closes.
  form.reset();
  TAuxuliary::CloseStore();
  ResetProgramForTest();
}

void MainWindowTest::Start() {
  form = std::make_unique<TFormMain>();
  form->show();
}

// Only what is in memory is reset. The settings file and the database stay on disk, so a changed
// password or an added contact is still there for the new window.
void MainWindowTest::Restart() {
  form->close();
  form.reset();
  TAuxuliary::CloseStore();
  ResetProgramForTest();
  Start();
}

void MainWindowTest::Click(const char* buttonName) const {
  QPushButton* button = Button(buttonName);
  // A click on a disabled button would do nothing, and the test would fail later for a reason hard
  // to see.
  ASSERT_TRUE(button->isEnabled()) << buttonName;
  QTest::mouseClick(button, Qt::LeftButton);
}

void MainWindowTest::TypePassword(const std::string& password) const {
  auto* edit = Find<QLineEdit>("EditPassword");
  edit->clear();
  QTest::keyClicks(edit, QString::fromStdString(password));
}

std::vector<std::string> MainWindowTest::Column(const QTreeWidget* list, int column) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    texts.push_back(list->topLevelItem(i)->text(column).toStdString());
  return texts;
}

std::vector<std::string> MainWindowTest::CategoryNames() const {
  return Column(form->ListViewCategories, TFormMain::kCategoryNameColumn);
}

std::vector<std::string> MainWindowTest::ContactNames() const {
  return Column(form->ListViewContacts, TFormMain::kContactNameColumn);
}

std::vector<bool> MainWindowTest::ContactChecks() const {
  std::vector<bool> checks;
  for (int i = 0; i < form->ListViewContacts->topLevelItemCount(); ++i)
    checks.push_back(form->ListViewContacts->topLevelItem(i)->checkState(0) == Qt::Checked);
  return checks;
}

void MainWindowTest::CheckContact(const std::string& name) const {
  const auto rows = form->ListViewContacts->findItems(QString::fromStdString(name), Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1) << name;
  // Sets the state on the item directly, without a mouse click, so the highlighted row stays as it
  // was.
  rows.constFirst()->setCheckState(TFormMain::kContactNameColumn, Qt::Checked);
}

void MainWindowTest::SelectCategory(const std::string& name) const {
  const auto rows = form->ListViewCategories->findItems(QString::fromStdString(name), Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1) << name;
  QTreeWidget* list = form->ListViewCategories;
  const QRect rect = list->visualItemRect(rows.constFirst());
  // A real click, so the window's own handling of a category change runs. The rectangle is in
  // viewport coordinates, which is why the click goes to the viewport.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

std::string MainWindowTest::ContactsCaption() const { return form->GroupBoxContacts->title().toStdString(); }

std::int32_t MainWindowTest::AddCategory(const std::string& name) { return TAuxuliary::AddCategory(name); }

std::int32_t MainWindowTest::AddContact(const std::string& name, const std::string& surname,
                                        const std::vector<std::string>& categories, const std::string& email) {
  TContactTexts texts{};
  texts[static_cast<std::size_t>(ContactField::Name)] = name;
  texts[static_cast<std::size_t>(ContactField::Surname)] = surname;
  texts[static_cast<std::size_t>(ContactField::Nickname)] = "nick " + name;
  texts[static_cast<std::size_t>(ContactField::Email)] = email;
  std::vector<TCategory> links;
  for (const std::string& category : categories) {
    std::optional<TCategory> found = TCategory::GetCategoryByName(category);
    // Not fatal, because gtest's ASSERT macros cannot be used in a function that returns a value.
    // The contact is then added without that category, and the test is still marked as failed.
    EXPECT_TRUE(found.has_value()) << category;
    if (found) links.push_back(*found);
  }
  return TAuxuliary::AddContact(texts, links);
}

void MainWindowTest::Refill() const {
  TAuxuliary::FillCategories(*form);
  // Filling the categories is followed by the click handler, which lists the contacts of the
  // selected one.
  form->ListViewCategoriesClick();
}

}  // namespace tolvane::test
