/*
 * Starts a main window with its two editing dialogs on a new store and gives tests short ways to
 * fill, select and read it. The constructor connects signals and callbacks before the first show,
 * so the windows work together from the start. Content added through the helpers goes straight to
 * the store, and refill() then brings it into the lists. Selecting works on listed rows, so it has
 * to come after that refill.
 */
#include "gui/editors_fixture.h"

#include <QTimer>
#include <QTreeView>

#include "build_settings.h"
#include "gui/main_window_fixture.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "store/category.h"

namespace tolvane::test {

EditorsTest::EditorsTest() {
  SettingsFile::writeInitial(kSettingsFileName, std::string(build::DefaultProgramPassword), kMinKeyCost);
  session = std::make_unique<Session>(m_dir.path(), kMinKeyCost);
  // Made and linked as the program makes and links them.
  formMain = std::make_unique<MainWindow>(*session);
  contactWindow = std::make_unique<ContactDialog>(session->store(), formMain.get());
  categoryWindow = std::make_unique<CategoryDialog>(session->store(), formMain.get());
  // The callbacks below capture these references rather than the owning pointers. They hold as
  // long as the windows are not replaced before the destructor runs.
  MainWindow& mainWindow = *formMain;
  ContactDialog& contactDialog = *contactWindow;
  CategoryDialog& categoryDialog = *categoryWindow;
  // A save in a dialog refills the list by itself, with no refill() from the test.
  QObject::connect(&contactDialog, &ContactDialog::saved, &mainWindow, &MainWindow::refillContacts);
  QObject::connect(&categoryDialog, &CategoryDialog::saved, &mainWindow, &MainWindow::refillCategories);

  MainWindow::Links links;
  links.showContactDialog = [&mainWindow, &contactDialog](EditMode mode, std::int32_t contactId) {
    // Names and selection are read at each opening, so later categories are offered too.
    contactDialog.edit(mode, contactId, mainWindow.categoryNames(), mainWindow.selectedCategoryName());
  };
  links.showCategoryDialog = [&categoryDialog](EditMode mode, const std::string& categoryName) {
    categoryDialog.edit(mode, categoryName);
  };
  formMain->setLinks(std::move(links));

  // The first show unlocks with the default password and creates the store.
  formMain->show();
  waitForUnlockEnd(*formMain);
  // Fatal assertions cannot be used in a constructor, hence EXPECT.
  EXPECT_FALSE(formMain->lockPanelShown());
  // Forgets what starting up recorded, so tests see only their own messages.
  ui.clear();
}

EditorsTest::~EditorsTest() {
  // The dialogs were made with the main window as parent and use the session's store, so they go
  // first and the session last.
  categoryWindow.reset();
  contactWindow.reset();
  formMain.reset();
  session.reset();
}

bool EditorsTest::whileModal(QDialog& dialog, const std::function<void()>& whileOpen,
                             const std::function<void()>& open) {
  bool ran = false;
  // Owned here, so it cannot fire later when `open` starts no modal loop.
  QTimer timer;
  timer.setSingleShot(true);
  // With a delay of 0 this runs as soon as open() enters an event loop. If open() returns without
  // one, the timer dies unfired and the result is false.
  timer.callOnTimeout([&] {
    ran = true;
    EXPECT_TRUE(dialog.isVisible() && dialog.isModal());
    whileOpen();
    // A dialog left open would keep open() from returning and hang the run, so the failure is
    // recorded and the dialog closed.
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the window was left open";
      dialog.reject();
    }
  });
  timer.start(0);
  open();
  return ran;
}

std::int32_t EditorsTest::addCategory(const std::string& name) { return store().addCategory(name); }

std::int32_t EditorsTest::addContact(const std::vector<std::pair<ContactField, std::string>>& fields,
                                     const std::vector<std::string>& categories) {
  // Starts with every text empty, so fields not passed stay empty. The field's enum value is the
  // index.
  ContactTexts texts{};
  for (const auto& [field, text] : fields) texts[static_cast<std::size_t>(field)] = text;
  std::vector<Category> links;
  for (const std::string& name : categories) {
    std::optional<Category> category = store().categoryByName(name);
    // An unknown name fails the test but is then skipped, since the function must still return an
    // id.
    EXPECT_TRUE(category.has_value()) << name;
    if (category) links.push_back(*category);
  }
  return store().addContact(texts, links);
}

void EditorsTest::refill() const { formMain->refill(); }

void EditorsTest::selectCategory(const std::string& name) const {
  const int row = findRow(categoryList(), name);
  ASSERT_GE(row, 0) << name;
  categoryList()->setCurrentIndex(cell(categoryList(), row));
  formMain->showSelectedCategory();
}

// Goes by id because contacts may share a name.
void EditorsTest::selectContact(std::int32_t id) const {
  QTreeView* list = contactList();
  for (int i = 0; i < rowCount(list); ++i) {
    if (rowId(list, i) == id) {
      list->setCurrentIndex(cell(list, i));
      return;
    }
  }
  ADD_FAILURE() << "no row for contact " << id;
}

std::vector<std::string> EditorsTest::categoryNames() const {
  std::vector<std::string> names;
  const QTreeView* list = categoryList();
  for (int i = 0; i < rowCount(list); ++i) names.push_back(cellText(list, i, MainWindow::kCategoryNameColumn));
  return names;
}

// Reads the store, not the window, so it also shows changes not yet listed.
std::vector<std::string> EditorsTest::storedCategoryNames() const {
  std::vector<std::string> names;
  for (const Category& category : store().allCategories()) names.push_back(category.name());
  return names;
}

std::vector<std::int32_t> EditorsTest::listedContactIds() const {
  std::vector<std::int32_t> ids;
  const QTreeView* list = contactList();
  for (int i = 0; i < rowCount(list); ++i) ids.push_back(rowId(list, i));
  return ids;
}

}  // namespace tolvane::test
