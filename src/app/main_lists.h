#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

class MainWindow;

// The operations that fill the main window's two lists from the store. Other
// windows call them too (the category window after a change, the contact
// window after a save, the import).
namespace TAuxuliary {

// Lists every category, "General" with its own picture, selects the first row
// and makes it CurrentCategoryName. The contacts list is left as it is.
void fillCategories(MainWindow& form);

// Lists the contacts of a category, unchecked, in store order, and selects the
// first row.
void fillContacts(MainWindow& form, std::int32_t categoryId);

// Lists the contacts of a category whose `column` contains `text`; changes no
// caption and selects no row.
void searchContactsList(MainWindow& form, std::int32_t categoryId, const std::string& text, const std::string& column);

}  // namespace TAuxuliary

// "General" is created with every store and can be neither renamed nor removed,
// in whatever letter case it is stored.
bool isGeneralCategory(const std::string& name);

}  // namespace tolvane
