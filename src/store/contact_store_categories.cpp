/*
 * Reads and changes the categories, and applies the rules for their names. The plain operations
 * look a category up by its exact name and then act on its id; the checked ones first turn away
 * "General" and pass the rest on. Renaming ends in saveCategoryName, which also serves the editing
 * window and refuses empty and taken names before anything is written. Refusals come back as a
 * CategoryOutcome, which categoryOutcomeMessage puts into words.
 */
#include "store/contact_store.h"

namespace tolvane {

namespace {

// Columns are found by name because the callers' results differ in shape: categoriesOfContact
// joins in the link table, whose own columns are called neither "id" nor "name".
std::vector<Category> readCategories(ResultSet rows) {
  std::vector<Category> categories;
  const int id = rows.columnIndex("id");
  const int name = rows.columnIndex("name");
  for (; !rows.atEnd(); rows.next()) categories.emplace_back(rows.asText(name), rows.asInt(id));
  return categories;
}

}  // namespace

std::vector<Category> ContactStore::allCategories() {
  // contact_text is no collation built into the engine; it has to be registered on the connection
  // or this query fails.
  return readCategories(m_database.query("SELECT * FROM category ORDER BY name COLLATE contact_text"));
}

std::optional<Category> ContactStore::categoryByName(const std::string& name) {
  ResultSet rows = m_database.query("SELECT * FROM category WHERE name = ?", {name});
  if (rows.atEnd()) return std::nullopt;
  Category found(rows.asText("name"), rows.asInt("id"));
  // The row is copied into `found` before stepping on. A second row means the name is ambiguous,
  // which the table allows as it has no unique constraint on name, and no category is picked at
  // random.
  rows.next();
  if (!rows.atEnd()) return std::nullopt;
  return found;
}

std::vector<Category> ContactStore::categoriesOfContact(std::int32_t contactId) {
  // The order is the link index's, made explicit so that the lists read for
  // many contacts at once come out the same.
  ResultSet rows = m_database.query(
      "SELECT * FROM category, contact_has_category WHERE category.id = contact_has_category.category_id "
      "AND contact_has_category.contact_id = ? ORDER BY contact_has_category.category_id",
      {contactId});
  return readCategories(std::move(rows));
}

void ContactStore::insertCategory(Category& category) {
  // NULL lets the engine choose the id, which execute returns.
  category.setId(m_database.execute("INSERT INTO category VALUES(NULL, ?)", {category.name()}));
}

void ContactStore::updateCategory(const Category& category) {
  m_database.execute("UPDATE category SET name = ? WHERE id = ?", {category.name(), category.id()});
}

void ContactStore::deleteCategory(const Category& category) {
  // Together: links left behind would join a later category that is given
  // this id again.
  ScopedTransaction transaction(m_database);
  // Rows go by name but links by id, so both must belong to the same stored category.
  // removeCategory ensures this by taking them from categoryByName, which finds nothing for a name
  // held by several rows.
  m_database.execute("DELETE FROM category WHERE name = ?", {category.name()});
  m_database.execute("DELETE FROM contact_has_category WHERE category_id = ?", {category.id()});
  transaction.commit();
}

bool ContactStore::categoryExists(const std::string& name) {
  if (!m_database.isConnected()) return false;
  for (const Category& category : allCategories()) {
    // Looser than categoryByName: with "Work" stored, "work" exists here but is not found there.
    if (sameNameIgnoringCase(category.name(), name)) return true;
  }
  return false;
}

std::int32_t ContactStore::addCategory(const std::string& name) {
  Category category(name);
  insertCategory(category);
  return category.id();
}

CategoryOutcome ContactStore::renameCategory(const std::string& oldName, const std::string& newName) {
  std::optional<Category> category = categoryByName(oldName);
  if (!category) return CategoryOutcome::NotFound;
  category->setName(newName);
  // The id stays the same, so the links to contacts hold without being touched.
  updateCategory(*category);
  return CategoryOutcome::Done;
}

CategoryOutcome ContactStore::removeCategory(const std::string& name) {
  std::optional<Category> category = categoryByName(name);
  if (!category) return CategoryOutcome::NotFound;
  deleteCategory(*category);
  return CategoryOutcome::Done;
}

CategoryOutcome ContactStore::renameCategoryChecked(const std::string& oldName, const std::string& newName) {
  // Only the old name is tested against "General"; the new one is tested by saveCategoryName.
  if (isGeneralCategory(oldName)) return CategoryOutcome::IsGeneral;
  return saveCategoryName(EditMode::Update, oldName, newName);
}

CategoryOutcome ContactStore::removeCategoryChecked(const std::string& name) {
  if (isGeneralCategory(name)) return CategoryOutcome::IsGeneral;
  return removeCategory(name);
}

CategoryOutcome ContactStore::saveCategoryName(EditMode mode, const std::string& currentName, const std::string& name) {
  // The order decides which refusal is reported: renaming a category that is gone to a name
  // already in use gives NameTaken, not NotFound. Create ignores currentName.
  if (name.empty()) return CategoryOutcome::EmptyName;
  if (categoryExists(name)) return CategoryOutcome::NameTaken;
  if (mode == EditMode::Update) return renameCategory(currentName, name);
  addCategory(name);
  return CategoryOutcome::Done;
}

std::string categoryOutcomeMessage(CategoryOutcome outcome, CategoryAction action, const std::string& name) {
  switch (outcome) {
    case CategoryOutcome::NotFound:
      return "Category " + name + " not found in the database.";
    case CategoryOutcome::IsGeneral:
      // Add and Rename share the second wording.
      return action == CategoryAction::Remove ? "General category cannot be deleted. (Main category)."
                                              : "General category cannot be changed. (Main category).";
    case CategoryOutcome::NameTaken:
      return "Category already exists !";
    case CategoryOutcome::Done:
    case CategoryOutcome::EmptyName:
      break;
  }
  return {};
}

std::size_t ContactStore::contactCountOfCategory(std::int32_t categoryId) {
  ResultSet rows = m_database.query("SELECT COUNT(*) FROM contact_has_category WHERE category_id = ?", {categoryId});
  // Counts links, without looking at the contact table. The key over both ids keeps a contact from
  // counting twice, and a category without links gives 0.
  return rows.atEnd() ? 0 : static_cast<std::size_t>(rows.asInt(0));
}

}  // namespace tolvane
