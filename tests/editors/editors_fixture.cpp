/*
 * Sets up a main window and the two editing dialogs on a new store, and gives the tests helpers to
 * seed the store, work the main window and read both back. The constructor links the windows, so
 * that clicks in the main window open the real dialogs. Seeding writes to the store alone, so
 * refill has to follow before the main window shows the additions, and selecting finds just the
 * rows already listed. Modal openings go through a timer that acts while the dialog blocks its
 * caller.
 */
#include "editors_fixture.h"

#include <QTimer>
#include <QTreeWidget>

#include "app/main_lists.h"
#include "app/main_window_fixture.h"
#include "app/program_state.h"
#include "build_settings.h"
#include "settings/settings_store.h"
#include "store/category.h"
#include "store/store_opening.h"

namespace tolvane::test {

EditorsTest::EditorsTest() {
  resetProgramForTest();
  // The settings have to be in place before the first show below, which unlocks with the password
  // written here.
  TAuxuliary::writeInitialSettings(kSettingsFileName, std::string(build::DefaultProgramPassword));
  // Made and linked as the program makes and links them.
  formMain = std::make_unique<MainWindow>();
  contactWindow = std::make_unique<ContactDialog>(*formMain, formMain.get());
  categoryWindow = std::make_unique<CategoryDialog>(*formMain, formMain.get());
  // The links outlive this constructor. Capturing these references binds the lambdas to the
  // dialogs themselves, which stay until the destructor resets them.
  ContactDialog& formContactDetails = *contactWindow;
  CategoryDialog& formNewCategory = *categoryWindow;

  MainWindow::Links links;
  links.showContactDetails = [&formContactDetails](const std::string& action, std::int32_t contactId) {
    formContactDetails.showModal(action, contactId);
  };
  links.showNewCategory = [&formNewCategory](const std::string& action, const std::string& categoryName) {
    formNewCategory.showModal(action, categoryName);
  };
  formMain->setLinks(std::move(links));

  // The first show unlocks with the default password and creates the store.
  formMain->show();
  // EXPECT is used because GoogleTest's ASSERT macros return from the function and do not compile
  // in a constructor.
  EXPECT_FALSE(formMain->lockPanelShown());
  ui.clear();
}

EditorsTest::~EditorsTest() {
  // The dialogs were handed formMain when made, so they go before it, and the store is closed once
  // no window is left to use it.
  categoryWindow.reset();
  contactWindow.reset();
  formMain.reset();
  TAuxuliary::closeStore();
  resetProgramForTest();
}

bool EditorsTest::whileModal(QDialog& dialog, const std::function<void()>& whileOpen,
                             const std::function<void()>& open) {
  bool ran = false;
  // Owned here, so it cannot fire later when `open` starts no modal loop.
  QTimer timer;
  timer.setSingleShot(true);
  timer.callOnTimeout([&] {
    ran = true;
    EXPECT_TRUE(dialog.isVisible() && dialog.isModal());
    whileOpen();
    // A modal loop ends when its dialog closes. Without this reject, a callback that left the
    // window open would hang the test run instead of failing one test.
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the window was left open";
      dialog.reject();
    }
  });
  // The timer is started first because open blocks until the dialog is closed; the timeout of 0
  // fires once the dialog's own event loop runs. If open starts no loop, ran stays false.
  timer.start(0);
  open();
  return ran;
}

std::int32_t EditorsTest::addCategory(const std::string& name) { return TAuxuliary::addCategory(name); }

std::int32_t EditorsTest::addContact(const std::vector<std::pair<ContactField, std::string>>& fields,
                                     const std::vector<std::string>& categories) {
  // Fields not named stay empty, and if a field is given twice the later text wins.
  ContactTexts texts{};
  for (const auto& [field, text] : fields) texts[static_cast<std::size_t>(field)] = text;
  std::vector<Category> links;
  for (const std::string& name : categories) {
    std::optional<Category> category = Category::getCategoryByName(name);
    EXPECT_TRUE(category.has_value()) << name;
    // An unknown category fails the test but does not stop it: the contact is still added, without
    // that link.
    if (category) links.push_back(*category);
  }
  return TAuxuliary::addContact(texts, links);
}

void EditorsTest::refill() const {
  // The categories come first, since the contacts shown depend on which category is selected.
  TAuxuliary::fillCategories(*formMain);
  formMain->showSelectedCategory();
}

void EditorsTest::selectCategory(const std::string& name) const {
  // The match is on the whole text, so "Friends" does not find " Friends " when both are listed.
  const auto rows = formMain->m_categoryList->findItems(QString::fromStdString(name), Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1) << name;
  formMain->m_categoryList->setCurrentItem(rows.constFirst());
  formMain->showSelectedCategory();
}

void EditorsTest::selectContact(std::int32_t id) const {
  // Ids are compared as whole texts in the id column, so 1 does not match 12.
  const auto rows =
      formMain->m_contactList->findItems(QString::number(id), Qt::MatchExactly, MainWindow::kContactIdColumn);
  ASSERT_EQ(rows.size(), 1) << id;
  formMain->m_contactList->setCurrentItem(rows.constFirst());
}

std::vector<std::string> EditorsTest::categoryNames() const {
  std::vector<std::string> names;
  const QTreeWidget* list = formMain->m_categoryList;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    names.push_back(list->topLevelItem(i)->text(MainWindow::kCategoryNameColumn).toStdString());
  return names;
}

std::vector<std::string> EditorsTest::storedCategoryNames() {
  std::vector<std::string> names;
  for (const Category& category : Category::getAllCategories()) names.push_back(category.name());
  return names;
}

// Reads the ids back from the rows' text, in the order shown, so it tells what the window lists
// and not what is stored.
std::vector<std::int32_t> EditorsTest::listedContactIds() const {
  std::vector<std::int32_t> ids;
  const QTreeWidget* list = formMain->m_contactList;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    ids.push_back(list->topLevelItem(i)->text(MainWindow::kContactIdColumn).toInt());
  return ids;
}

}  // namespace tolvane::test
