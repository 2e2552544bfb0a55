#include "editors/editor_actions.h"

#include "app/program_state.h"
#include "common/user_interface.h"
#include "store/category.h"

namespace tolvane::TAuxuliary {

std::int32_t SaveContact(const std::string& action, std::int32_t contactId, const TContactTexts& texts,
                         const std::vector<std::string>& categoryNames) {
  std::vector<TCategory> categories;
  for (const std::string& name : categoryNames) {
    if (std::optional<TCategory> category = TCategory::GetCategoryByName(name)) categories.push_back(*category);
  }
  if (action == kFormActionUpdate) return ReplaceContact(contactId, TContact(texts, std::move(categories)));
  return AddContact(texts, std::move(categories));
}

bool SaveCategoryName(const std::string& action, const std::string& currentName, const std::string& name) {
  const bool adding = action == kFormActionNew;
  if ((!adding && action != kFormActionUpdate) || name.empty()) return false;
  if (CategoryExists(name)) {
    showMessage("Category already exists !");
    return false;
  }
  if (adding) {
    AddCategory(name);
  } else {
    RenameCategory(currentName, name);
  }
  return true;
}

}  // namespace tolvane::TAuxuliary
