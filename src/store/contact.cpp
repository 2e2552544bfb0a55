#include "store/contact.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "common/user_interface.h"
#include "store/sqlite_db.h"

namespace tolvane {

namespace {

constexpr std::string_view kContactsOfCategory =
    "SELECT * FROM contact, contact_has_category WHERE contact.id = contact_has_category.contact_id "
    "AND contact_has_category.category_id = ?";

void ShowNoContacts() { ui().showMessage(MessageKind::Information, "No contacts found."); }

// Positions of the record's columns in a result, looked up once per query.
struct ContactColumns {
  int id;
  std::array<int, kContactTextCount> texts;
};

int RequireColumn(const TResultSet& rows, std::string_view name) {
  int index = rows.ColumnIndex(name);
  if (index < 0) throw DatabaseError("no such column: " + std::string(name), "");
  return index;
}

ContactColumns LocateColumns(const TResultSet& rows) {
  ContactColumns columns{};
  columns.id = RequireColumn(rows, "id");
  for (std::size_t i = 0; i < kContactTextCount; ++i) columns.texts[i] = RequireColumn(rows, kContactColumns[i]);
  return columns;
}

// Reads every remaining row before anything else runs: the rows are gone with
// the next statement.
std::vector<TContact> ReadContacts(TResultSet& rows) {
  std::vector<TContact> contacts;
  if (rows.AtEnd()) return contacts;
  const ContactColumns columns = LocateColumns(rows);
  for (; !rows.AtEnd(); rows.Next()) {
    TContactTexts texts;
    for (std::size_t i = 0; i < kContactTextCount; ++i) texts[i] = rows.AsText(columns.texts[i]);
    contacts.emplace_back(std::move(texts)).SetId(rows.AsInt(columns.id));
  }
  return contacts;
}

// Gives each contact its categories with one query instead of one per contact.
// `linkFilter` narrows the links to those of the listed contacts, as the
// listing's own statement chose them; the categories of a contact come in the
// order of TCategory::GetCategoriesOfContact.
void AttachCategories(std::vector<TContact>& contacts, std::string_view linkFilter, SqlArgs args) {
  if (contacts.empty()) return;
  std::unordered_map<std::int32_t, std::size_t> positions;
  positions.reserve(contacts.size());
  for (std::size_t i = 0; i < contacts.size(); ++i) positions.emplace(contacts[i].Id(), i);

  std::string sql =
      "SELECT link.contact_id, category.id, category.name FROM contact_has_category AS link, category "
      "WHERE category.id = link.category_id";
  sql += linkFilter;
  sql += " ORDER BY link.contact_id, link.category_id";
  TResultSet* rows = TSqliteDB::Query(sql, args);
  if (rows == nullptr) return;

  std::int32_t currentId = 0;
  TContact* current = nullptr;
  for (; !rows->AtEnd(); rows->Next()) {
    std::int32_t contactId = rows->AsInt(0);
    if (current == nullptr || contactId != currentId) {
      currentId = contactId;
      auto found = positions.find(contactId);
      current = found == positions.end() ? nullptr : &contacts[found->second];
      if (current == nullptr) continue;  // a link to a contact that is gone
    }
    current->AddCategory(TCategory(rows->AsText(2), rows->AsInt(1)));
  }
}

void CheckColumnName(const std::string& column) {
  if (std::find(kContactColumns.begin(), kContactColumns.end(), column) == kContactColumns.end()) {
    throw std::invalid_argument("\"" + column + "\" is not a contact column");
  }
}

}  // namespace

std::vector<TContact> TContact::GetContactsOfCategory(std::int32_t categoryId) {
  TResultSet* rows = TSqliteDB::Query(kContactsOfCategory, {categoryId});
  if (rows == nullptr) {
    ShowNoContacts();
    return {};
  }
  std::vector<TContact> contacts = ReadContacts(*rows);
  AttachCategories(contacts,
                   " AND link.contact_id IN (SELECT contact_id FROM contact_has_category WHERE category_id = ?)",
                   {categoryId});
  return contacts;
}

std::optional<TContact> TContact::GetContactById(std::int32_t id) {
  TResultSet* rows = TSqliteDB::Query("SELECT * FROM contact WHERE id = ?", {id});
  if (rows == nullptr) {
    ShowNoContacts();
    return std::nullopt;
  }
  std::vector<TContact> contacts = ReadContacts(*rows);
  if (contacts.empty()) return std::nullopt;
  TContact& contact = contacts.front();
  for (TCategory& category : TCategory::GetCategoriesOfContact(contact.Id())) contact.AddCategory(std::move(category));
  return std::move(contact);
}

std::vector<TContact> TContact::SearchContacts(std::int32_t categoryId, const std::string& text,
                                               const std::string& column) {
  CheckColumnName(column);  // the one name that goes into the statement itself
  const std::string condition = " AND contact." + column + " LIKE ?";
  const std::string pattern = "%" + text + "%";
  TResultSet* rows = TSqliteDB::Query(std::string(kContactsOfCategory) + condition, {categoryId, pattern});
  if (rows == nullptr) {
    ShowNoContacts();
    return {};
  }
  std::vector<TContact> contacts = ReadContacts(*rows);
  AttachCategories(contacts,
                   " AND link.contact_id IN (SELECT contact.id FROM contact, contact_has_category WHERE "
                   "contact.id = contact_has_category.contact_id AND contact_has_category.category_id = ?" +
                       condition + ")",
                   {categoryId, pattern});
  return contacts;
}

std::vector<TContact> TContact::GetAllContacts() {
  TResultSet* rows = TSqliteDB::Query("SELECT * FROM contact;");
  if (rows == nullptr) {
    ShowNoContacts();
    return {};
  }
  std::vector<TContact> contacts = ReadContacts(*rows);
  AttachCategories(contacts, "", {});
  return contacts;
}

void TContact::Insert() {
  const TContactTexts& t = texts_;
  ScopedTransaction transaction;
  std::int32_t newId =
      TSqliteDB::Execute("INSERT INTO contact VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12]});
  for (const TCategory& category : categories_) {
    TSqliteDB::Execute("INSERT INTO contact_has_category VALUES(?, ?)", {newId, category.Id()});
  }
  transaction.Commit();
  id_ = newId;
}

void TContact::Delete() {
  // Together: links left behind would join a later contact that is given this
  // id again.
  ScopedTransaction transaction;
  TSqliteDB::Execute("DELETE FROM contact WHERE id = ?", {id_});
  TSqliteDB::Execute("DELETE FROM contact_has_category WHERE contact_id = ?", {id_});
  transaction.Commit();
}

namespace TAuxuliary {

std::int32_t AddContact(TContactTexts texts, std::vector<TCategory> categories) {
  TContact contact(std::move(texts), std::move(categories));
  contact.Insert();
  return contact.Id();
}

void RemoveContact(std::int32_t id) {
  std::optional<TContact> contact = TContact::GetContactById(id);
  if (!contact) {
    ui().showMessage(MessageKind::Information, "Contact not found in the database.");
    return;
  }
  contact->Delete();
}

std::int32_t ReplaceContact(std::int32_t oldId, const TContact& replacement) {
  ScopedTransaction transaction;
  RemoveContact(oldId);
  TContact added = replacement;
  added.Insert();
  transaction.Commit();
  return added.Id();
}

}  // namespace TAuxuliary
}  // namespace tolvane
