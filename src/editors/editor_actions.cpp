/*
 * Turns what the editing windows hold into store calls, with the action text choosing between
 * adding and changing.
 */
#include "editors/editor_actions.h"

#include "app/program_state.h"
#include "common/user_interface.h"
#include "store/category.h"

namespace tolvane::TAuxuliary {

std::int32_t saveContact(const std::string& action, std::int32_t contactId, const ContactTexts& texts,
                         const std::vector<std::string>& categoryNames) {
  std::vector<Category> categories;
  for (const std::string& name : categoryNames) {
    if (std::optional<Category> category = Category::getCategoryByName(name)) categories.push_back(*category);
  }
  // Each path moves `categories` away, so only one of them may run.
  if (action == kFormActionUpdate) return replaceContact(contactId, Contact(texts, std::move(categories)));
  return addContact(texts, std::move(categories));
}

bool saveCategoryName(const std::string& action, const std::string& currentName, const std::string& name) {
  const bool adding = action == kFormActionNew;
  // Turning away unknown actions here matters because the code below treats everything that is not
  // an add as a rename.
  if ((!adding && action != kFormActionUpdate) || name.empty()) return false;
  if (categoryExists(name)) {
    showMessage("Category already exists !");
    return false;
  }
  if (adding) {
    addCategory(name);
  } else {
    renameCategory(currentName, name);
  }
  return true;
}

}  // namespace tolvane::TAuxuliary
