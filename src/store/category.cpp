#include "store/category.h"

#include <QString>

#include "common/user_interface.h"
#include "store/sqlite_db.h"

namespace tolvane {

namespace {

void ShowNoCategories() { ui().showMessage(MessageKind::Information, "No categories found."); }

void ShowCategoryNotFound(const std::string& name) {
  ui().showMessage(MessageKind::Information, "Category " + name + " not found in the database.");
}

std::vector<TCategory> ReadCategories(TResultSet& rows) {
  std::vector<TCategory> categories;
  const int id = rows.ColumnIndex("id");
  const int name = rows.ColumnIndex("name");
  for (; !rows.AtEnd(); rows.Next()) categories.emplace_back(rows.AsText(name), rows.AsInt(id));
  return categories;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                          QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

std::vector<TCategory> TCategory::GetAllCategories() {
  TResultSet* rows = TSqliteDB::Query("SELECT * FROM category ORDER BY name COLLATE NOCASE");
  if (rows == nullptr) {
    ShowNoCategories();
    return {};
  }
  return ReadCategories(*rows);
}

std::optional<TCategory> TCategory::GetCategoryByName(const std::string& name) {
  TResultSet* rows = TSqliteDB::Query("SELECT * FROM category WHERE name = ?", {name});
  if (rows == nullptr || rows->AtEnd()) return std::nullopt;
  TCategory found(rows->AsText("name"), rows->AsInt("id"));
  rows->Next();
  if (!rows->AtEnd()) return std::nullopt;
  return found;
}

std::vector<TCategory> TCategory::GetCategoriesOfContact(std::int32_t contactId) {
  // The order is the link index's, made explicit so that the lists read for
  // many contacts at once come out the same.
  TResultSet* rows = TSqliteDB::Query(
      "SELECT * FROM category, contact_has_category WHERE category.id = contact_has_category.category_id "
      "AND contact_has_category.contact_id = ? ORDER BY contact_has_category.category_id",
      {contactId});
  if (rows == nullptr) {
    ShowNoCategories();
    return {};
  }
  return ReadCategories(*rows);
}

void TCategory::Insert() { id_ = TSqliteDB::Execute("INSERT INTO category VALUES(NULL, ?)", {name_}); }

void TCategory::Update() { TSqliteDB::Execute("UPDATE category SET name = ? WHERE id = ?", {name_, id_}); }

void TCategory::Delete() {
  // Together: links left behind would join a later category that is given
  // this id again.
  ScopedTransaction transaction;
  TSqliteDB::Execute("DELETE FROM category WHERE name = ?", {name_});
  TSqliteDB::Execute("DELETE FROM contact_has_category WHERE category_id = ?", {id_});
  transaction.Commit();
}

namespace TAuxuliary {

bool CategoryExists(const std::string& name) {
  if (!TSqliteDB::IsConnected()) return false;
  for (const TCategory& category : TCategory::GetAllCategories()) {
    if (SameNameIgnoringCase(category.Name(), name)) return true;
  }
  return false;
}

std::int32_t AddCategory(const std::string& name) {
  TCategory category(name);
  category.Insert();
  return category.Id();
}

void RenameCategory(const std::string& oldName, const std::string& newName) {
  std::optional<TCategory> category = TCategory::GetCategoryByName(oldName);
  if (!category) {
    ShowCategoryNotFound(oldName);
    return;
  }
  category->SetName(newName);
  category->Update();
}

void RemoveCategory(const std::string& name) {
  std::optional<TCategory> category = TCategory::GetCategoryByName(name);
  if (!category) {
    ShowCategoryNotFound(name);
    return;
  }
  category->Delete();
}

}  // namespace TAuxuliary
}  // namespace tolvane
