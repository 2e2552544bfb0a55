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
  ResetProgramForTest();
  TAuxuliary::WriteInitialSettings(kSettingsFileName, std::string(build::DefaultProgramPassword));
  // Made and linked as the program makes and links them.
  formMain = std::make_unique<TFormMain>();
  contactWindow = std::make_unique<TFormContactDetails>(*formMain, formMain.get());
  categoryWindow = std::make_unique<TFormNewCategory>(*formMain, formMain.get());
  TFormContactDetails& formContactDetails = *contactWindow;
  TFormNewCategory& formNewCategory = *categoryWindow;

  TFormMainLinks links;
  links.ShowContactDetails = [&formContactDetails](const std::string& action, std::int32_t contactId) {
    formContactDetails.ShowModal(action, contactId);
  };
  links.ShowNewCategory = [&formNewCategory](const std::string& action, const std::string& categoryName) {
    formNewCategory.ShowModal(action, categoryName);
  };
  formMain->SetLinks(std::move(links));

  // The first show unlocks with the default password and creates the store.
  formMain->show();
  EXPECT_FALSE(formMain->LockPanelShown());
  ui.clear();
}

EditorsTest::~EditorsTest() {
  categoryWindow.reset();
  contactWindow.reset();
  formMain.reset();
  TAuxuliary::CloseStore();
  ResetProgramForTest();
}

bool EditorsTest::WhileModal(QDialog& dialog, const std::function<void()>& whileOpen,
                             const std::function<void()>& open) {
  bool ran = false;
  // Owned here, so it cannot fire later when `open` starts no modal loop.
  QTimer timer;
  timer.setSingleShot(true);
  timer.callOnTimeout([&] {
    ran = true;
    EXPECT_TRUE(dialog.isVisible() && dialog.isModal());
    whileOpen();
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the window was left open";
      dialog.reject();
    }
  });
  timer.start(0);
  open();
  return ran;
}

std::int32_t EditorsTest::AddCategory(const std::string& name) { return TAuxuliary::AddCategory(name); }

std::int32_t EditorsTest::AddContact(const std::vector<std::pair<ContactField, std::string>>& fields,
                                     const std::vector<std::string>& categories) {
  TContactTexts texts{};
  for (const auto& [field, text] : fields) texts[static_cast<std::size_t>(field)] = text;
  std::vector<TCategory> links;
  for (const std::string& name : categories) {
    std::optional<TCategory> category = TCategory::GetCategoryByName(name);
    EXPECT_TRUE(category.has_value()) << name;
    if (category) links.push_back(*category);
  }
  return TAuxuliary::AddContact(texts, links);
}

void EditorsTest::Refill() const {
  TAuxuliary::FillCategories(*formMain);
  formMain->ListViewCategoriesClick();
}

void EditorsTest::SelectCategory(const std::string& name) const {
  const auto rows = formMain->ListViewCategories->findItems(QString::fromStdString(name), Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1) << name;
  formMain->ListViewCategories->setCurrentItem(rows.constFirst());
  formMain->ListViewCategoriesClick();
}

void EditorsTest::SelectContact(std::int32_t id) const {
  const auto rows =
      formMain->ListViewContacts->findItems(QString::number(id), Qt::MatchExactly, TFormMain::kContactIdColumn);
  ASSERT_EQ(rows.size(), 1) << id;
  formMain->ListViewContacts->setCurrentItem(rows.constFirst());
}

std::vector<std::string> EditorsTest::CategoryNames() const {
  std::vector<std::string> names;
  const QTreeWidget* list = formMain->ListViewCategories;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    names.push_back(list->topLevelItem(i)->text(TFormMain::kCategoryNameColumn).toStdString());
  return names;
}

std::vector<std::string> EditorsTest::StoredCategoryNames() {
  std::vector<std::string> names;
  for (const TCategory& category : TCategory::GetAllCategories()) names.push_back(category.Name());
  return names;
}

std::vector<std::int32_t> EditorsTest::ListedContactIds() const {
  std::vector<std::int32_t> ids;
  const QTreeWidget* list = formMain->ListViewContacts;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    ids.push_back(list->topLevelItem(i)->text(TFormMain::kContactIdColumn).toInt());
  return ids;
}

}  // namespace tolvane::test
