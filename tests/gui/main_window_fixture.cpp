#include "gui/main_window_fixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTest>

#include "build_settings.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "store/contact.h"
#include "store/database.h"

namespace tolvane::test {

MainWindowTest::MainWindowTest() {
  SettingsFile::writeInitial(kSettingsFileName, std::string(build::DefaultProgramPassword), kMinKeyCost);
  session = std::make_unique<Session>(m_dir.path(), kMinKeyCost);
}

MainWindowTest::~MainWindowTest() {
  form.reset();
  session.reset();
}

void MainWindowTest::start() {
  form = std::make_unique<MainWindow>(*session);
  form->show();
}

void MainWindowTest::restart() {
  form->close();
  form.reset();
  session = std::make_unique<Session>(m_dir.path(), kMinKeyCost);
  start();
}

void MainWindowTest::click(const char* buttonName) const {
  QPushButton* target = button(buttonName);
  ASSERT_TRUE(target->isEnabled()) << buttonName;
  QTest::mouseClick(target, Qt::LeftButton);
}

void MainWindowTest::typePassword(const std::string& password) const {
  auto* edit = find<QLineEdit>("passwordEdit");
  edit->clear();
  QTest::keyClicks(edit, QString::fromStdString(password));
}

std::vector<std::string> MainWindowTest::column(const QTreeWidget* list, int column) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    texts.push_back(list->topLevelItem(i)->text(column).toStdString());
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
  for (int i = 0; i < contactList()->topLevelItemCount(); ++i)
    checks.push_back(contactList()->topLevelItem(i)->checkState(0) == Qt::Checked);
  return checks;
}

void MainWindowTest::checkContact(const std::string& name) const {
  const auto rows = contactList()->findItems(QString::fromStdString(name), Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1) << name;
  rows.constFirst()->setCheckState(MainWindow::kContactNameColumn, Qt::Checked);
}

void MainWindowTest::selectCategory(const std::string& name) const {
  const auto rows = categoryList()->findItems(QString::fromStdString(name), Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1) << name;
  QTreeWidget* list = categoryList();
  const QRect rect = list->visualItemRect(rows.constFirst());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

std::string MainWindowTest::contactsCaption() const { return find<QGroupBox>("contactsGroup")->title().toStdString(); }

std::int32_t MainWindowTest::addCategory(const std::string& name) { return store().addCategory(name); }

std::int32_t MainWindowTest::addContact(const std::string& name, const std::string& surname,
                                        const std::vector<std::string>& categories, const std::string& email) {
  ContactTexts texts{};
  texts[static_cast<std::size_t>(ContactField::Name)] = name;
  texts[static_cast<std::size_t>(ContactField::Surname)] = surname;
  texts[static_cast<std::size_t>(ContactField::Nickname)] = "nick " + name;
  texts[static_cast<std::size_t>(ContactField::Email)] = email;
  std::vector<Category> links;
  for (const std::string& category : categories) {
    std::optional<Category> found = store().categoryByName(category);
    EXPECT_TRUE(found.has_value()) << category;
    if (found) links.push_back(*found);
  }
  return store().addContact(texts, links);
}

void MainWindowTest::refill() const { form->refill(); }

}  // namespace tolvane::test
