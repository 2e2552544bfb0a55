#include "store/category.h"

#include <QString>

#include "common/user_interface.h"
#include "store/sqlite_db.h"

namespace tolvane {

namespace {

void showNoCategories() { ui().showMessage(MessageKind::Information, "No categories found."); }

void showCategoryNotFound(const std::string& name) {
  ui().showMessage(MessageKind::Information, "Category " + name + " not found in the database.");
}

std::vector<Category> readCategories(ResultSet& rows) {
  std::vector<Category> categories;
  const int id = rows.columnIndex("id");
  const int name = rows.columnIndex("name");
  for (; !rows.atEnd(); rows.next()) categories.emplace_back(rows.asText(name), rows.asInt(id));
  return categories;
}

}  // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                          QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

std::vector<Category> Category::getAllCategories() {
  ResultSet* rows = Database::query("SELECT * FROM category ORDER BY name COLLATE NOCASE");
  if (rows == nullptr) {
    showNoCategories();
    return {};
  }
  return readCategories(*rows);
}

std::optional<Category> Category::getCategoryByName(const std::string& name) {
  ResultSet* rows = Database::query("SELECT * FROM category WHERE name = ?", {name});
  if (rows == nullptr || rows->atEnd()) return std::nullopt;
  Category found(rows->asText("name"), rows->asInt("id"));
  rows->next();
  if (!rows->atEnd()) return std::nullopt;
  return found;
}

std::vector<Category> Category::getCategoriesOfContact(std::int32_t contactId) {
  // The order is the link index's, made explicit so that the lists read for
  // many contacts at once come out the same.
  ResultSet* rows = Database::query(
      "SELECT * FROM category, contact_has_category WHERE category.id = contact_has_category.category_id "
      "AND contact_has_category.contact_id = ? ORDER BY contact_has_category.category_id",
      {contactId});
  if (rows == nullptr) {
    showNoCategories();
    return {};
  }
  return readCategories(*rows);
}

void Category::insert() { m_id = Database::execute("INSERT INTO category VALUES(NULL, ?)", {m_name}); }

void Category::update() { Database::execute("UPDATE category SET name = ? WHERE id = ?", {m_name, m_id}); }

void Category::remove() {
  // Together: links left behind would join a later category that is given
  // this id again.
  ScopedTransaction transaction;
  Database::execute("DELETE FROM category WHERE name = ?", {m_name});
  Database::execute("DELETE FROM contact_has_category WHERE category_id = ?", {m_id});
  transaction.commit();
}

namespace TAuxuliary {

bool categoryExists(const std::string& name) {
  if (!Database::isConnected()) return false;
  for (const Category& category : Category::getAllCategories()) {
    if (sameNameIgnoringCase(category.name(), name)) return true;
  }
  return false;
}

std::int32_t addCategory(const std::string& name) {
  Category category(name);
  category.insert();
  return category.id();
}

void renameCategory(const std::string& oldName, const std::string& newName) {
  std::optional<Category> category = Category::getCategoryByName(oldName);
  if (!category) {
    showCategoryNotFound(oldName);
    return;
  }
  category->setName(newName);
  category->update();
}

void removeCategory(const std::string& name) {
  std::optional<Category> category = Category::getCategoryByName(name);
  if (!category) {
    showCategoryNotFound(name);
    return;
  }
  category->remove();
}

}  // namespace TAuxuliary
}  // namespace tolvane
