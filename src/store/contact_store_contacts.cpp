#include <algorithm>
#include <unordered_map>

#include "store/contact_store.h"

namespace tolvane {

namespace {

constexpr std::string_view kContactsOfCategory =
    "SELECT * FROM contact, contact_has_category WHERE contact.id = contact_has_category.contact_id "
    "AND contact_has_category.category_id = ?";

// The listed fields of the contacts of a category; the names come from our
// own table, never from outside.
std::string listingOfCategory(const std::vector<ContactField>& fields) {
  std::string sql = "SELECT contact.id";
  for (ContactField field : fields) {
    sql += ", contact.";
    sql += contactColumnName(field);
  }
  sql +=
      " FROM contact, contact_has_category WHERE contact.id = contact_has_category.contact_id AND "
      "contact_has_category.category_id = ?";
  return sql;
}

// Positions of the record's columns in a result, looked up once per query.
struct ContactColumns {
  int id;
  std::array<int, kContactTextCount> texts;
};

int requireColumn(const ResultSet& rows, std::string_view name) {
  int index = rows.columnIndex(name);
  if (index < 0) throw DatabaseError("no such column: " + std::string(name), "");
  return index;
}

ContactColumns locateColumns(const ResultSet& rows) {
  ContactColumns columns{};
  columns.id = requireColumn(rows, "id");
  for (std::size_t i = 0; i < kContactTextCount; ++i) columns.texts[i] = requireColumn(rows, kContactColumns[i]);
  return columns;
}

std::vector<Contact> readContacts(ResultSet rows) {
  std::vector<Contact> contacts;
  if (rows.atEnd()) return contacts;
  const ContactColumns columns = locateColumns(rows);
  for (; !rows.atEnd(); rows.next()) {
    ContactTexts texts;
    for (std::size_t i = 0; i < kContactTextCount; ++i) texts[i] = rows.asText(columns.texts[i]);
    contacts.emplace_back(std::move(texts)).setId(rows.asInt(columns.id));
  }
  return contacts;
}

}  // namespace

// Gives each contact its categories with one query instead of one per contact.
// `linkFilter` narrows the links to those of the listed contacts, as the
// listing's own statement chose them; the categories of a contact come in the
// order of ContactStore::categoriesOfContact.
void ContactStore::attachCategories(std::vector<Contact>& contacts, std::string_view linkFilter, SqlArgs args) {
  if (contacts.empty()) return;
  std::unordered_map<std::int32_t, std::size_t> positions;
  positions.reserve(contacts.size());
  for (std::size_t i = 0; i < contacts.size(); ++i) positions.emplace(contacts[i].id(), i);

  std::string sql =
      "SELECT link.contact_id, category.id, category.name FROM contact_has_category AS link, category "
      "WHERE category.id = link.category_id";
  sql += linkFilter;
  sql += " ORDER BY link.contact_id, link.category_id";
  ResultSet rows = m_database.query(sql, args);

  std::int32_t currentId = 0;
  Contact* current = nullptr;
  for (; !rows.atEnd(); rows.next()) {
    std::int32_t contactId = rows.asInt(0);
    if (current == nullptr || contactId != currentId) {
      currentId = contactId;
      auto found = positions.find(contactId);
      current = found == positions.end() ? nullptr : &contacts[found->second];
      if (current == nullptr) continue;  // a link to a contact that is gone
    }
    current->addCategory(Category(rows.asText(2), rows.asInt(1)));
  }
}

namespace {

// Longer texts than a contact's line can hold are refused instead of reaching
// the engine.
void checkSearchText(const std::string& text) {
  if (text.size() > kMaxSearchTextBytes) throw SearchTextTooLongError();
}

// The engine's own limit on patterns may lie below ours in another build.
// Called in a handler: any other error goes on as it was thrown.
[[noreturn]] void rethrowSearchError(const DatabaseError& error) {
  if (std::string_view(error.what()).find("pattern too complex") == std::string_view::npos) throw;
  throw SearchTextTooLongError();
}

// LIKE folds only the ASCII letters; folding both sides first makes "emilie"
// find "Émilie" too. Folding leaves "%" and "_" as they are, so they stay
// wildcards, and the pattern is bound, so quotes are plain characters. The
// column's name is the one name that goes into the statement itself, and it
// comes from our own table.
std::string searchCondition(ContactField field) {
  return " AND casefold(contact." + std::string(contactColumnName(field)) + ") LIKE casefold(?)";
}

// Straight from the engine's rows into the listing: no text of its own per row.
ContactListing readListing(ResultSet rows, std::vector<ContactField> fields) {
  ContactListing listing(std::move(fields));
  std::vector<std::string_view> texts(listing.fields().size());
  for (; !rows.atEnd(); rows.next()) {
    for (std::size_t column = 0; column < texts.size(); ++column)
      texts[column] = rows.asTextView(static_cast<int>(column) + 1);
    listing.append(rows.asInt(0), texts);
  }
  listing.shrinkToFit();
  return listing;
}

}  // namespace

std::vector<Contact> ContactStore::contactsOfCategory(std::int32_t categoryId) {
  std::vector<Contact> contacts = readContacts(m_database.query(kContactsOfCategory, {categoryId}));
  attachCategories(contacts,
                   " AND link.contact_id IN (SELECT contact_id FROM contact_has_category WHERE category_id = ?)",
                   {categoryId});
  return contacts;
}

std::optional<Contact> ContactStore::contactById(std::int32_t id) {
  std::vector<Contact> contacts = readContacts(m_database.query("SELECT * FROM contact WHERE id = ?", {id}));
  if (contacts.empty()) return std::nullopt;
  Contact& contact = contacts.front();
  for (Category& category : categoriesOfContact(contact.id())) contact.addCategory(std::move(category));
  return std::move(contact);
}

std::vector<Contact> ContactStore::searchContacts(std::int32_t categoryId, const std::string& text,
                                                  ContactField field) {
  const std::string condition = searchCondition(field);
  checkSearchText(text);
  const std::string pattern = "%" + text + "%";
  try {
    std::vector<Contact> contacts =
        readContacts(m_database.query(std::string(kContactsOfCategory) + condition, {categoryId, pattern}));
    attachCategories(contacts,
                     " AND link.contact_id IN (SELECT contact.id FROM contact, contact_has_category WHERE "
                     "contact.id = contact_has_category.contact_id AND contact_has_category.category_id = ?" +
                         condition + ")",
                     {categoryId, pattern});
    return contacts;
  } catch (const DatabaseError& error) {
    rethrowSearchError(error);
  }
}

std::vector<Contact> ContactStore::contactsWhere(const std::string& condition, SqlArgs args) {
  std::vector<Contact> contacts = readContacts(m_database.query("SELECT * FROM contact WHERE " + condition, args));
  attachCategories(contacts, " AND link.contact_id IN (SELECT contact.id FROM contact WHERE " + condition + ")", args);
  return contacts;
}

std::vector<Contact> ContactStore::findContacts(std::optional<std::int32_t> categoryId, const std::string& text,
                                                std::optional<ContactField> field) {
  checkSearchText(text);
  std::string condition = "(";
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    if (field && static_cast<std::size_t>(*field) != i) continue;
    if (condition.size() > 1) condition += " OR ";
    condition += "casefold(contact." + std::string(kContactColumns[i]) + ") LIKE casefold(?1)";
  }
  condition += ")";
  const std::string pattern = "%" + text + "%";
  try {
    if (!categoryId) return contactsWhere(condition, {pattern});
    condition += " AND contact.id IN (SELECT contact_id FROM contact_has_category WHERE category_id = ?2)";
    return contactsWhere(condition, {pattern, *categoryId});
  } catch (const DatabaseError& error) {
    rethrowSearchError(error);
  }
}

std::vector<Contact> ContactStore::contactsNamed(const std::string& text) {
  return contactsWhere(
      "casefold(contact.name) = casefold(?1) OR casefold(contact.surname) = casefold(?1) OR "
      "casefold(contact.name || ' ' || contact.surname) = casefold(?1)",
      {text});
}

ContactListing ContactStore::listContactsOfCategory(std::int32_t categoryId, std::vector<ContactField> fields) {
  const std::string sql = listingOfCategory(fields);
  return readListing(m_database.query(sql, {categoryId}), std::move(fields));
}

ContactListing ContactStore::listMatchingContacts(std::int32_t categoryId, const std::string& text, ContactField field,
                                                  std::vector<ContactField> fields) {
  const std::string sql = listingOfCategory(fields) + searchCondition(field);
  checkSearchText(text);
  try {
    return readListing(m_database.query(sql, {categoryId, "%" + text + "%"}), std::move(fields));
  } catch (const DatabaseError& error) {
    rethrowSearchError(error);
  }
}

std::vector<Contact> ContactStore::allContacts() {
  std::vector<Contact> contacts = readContacts(m_database.query("SELECT * FROM contact;"));
  attachCategories(contacts, "", {});
  return contacts;
}

void ContactStore::insertContact(Contact& contact) {
  ScopedTransaction transaction(m_database);
  const std::int32_t newId = addContactInTransaction(contact.texts(), contact.categories());
  transaction.commit();
  contact.setId(newId);
}

std::int32_t ContactStore::addContactInTransaction(const ContactTexts& texts, const std::vector<Category>& categories) {
  ContactTextViews views;
  std::copy(texts.begin(), texts.end(), views.begin());
  return addContactInTransaction(views, categories);
}

std::int32_t ContactStore::addContactInTransaction(const ContactTextViews& t, const std::vector<Category>& categories) {
  if (!m_database.inTransaction()) throw std::logic_error("a contact added without its savepoint needs a transaction");
  const std::int32_t newId =
      m_database.execute("INSERT INTO contact VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12]});
  for (const Category& category : categories) {
    m_database.execute("INSERT INTO contact_has_category VALUES(?, ?)", {newId, category.id()});
  }
  return newId;
}

void ContactStore::deleteContact(const Contact& contact) {
  // Together: links left behind would join a later contact that is given this
  // id again.
  ScopedTransaction transaction(m_database);
  m_database.execute("DELETE FROM contact WHERE id = ?", {contact.id()});
  m_database.execute("DELETE FROM contact_has_category WHERE contact_id = ?", {contact.id()});
  transaction.commit();
}

std::int32_t ContactStore::addContact(ContactTexts texts, std::vector<Category> categories) {
  Contact contact(std::move(texts), std::move(categories));
  insertContact(contact);
  return contact.id();
}

bool ContactStore::removeContact(std::int32_t id) {
  std::optional<Contact> contact = contactById(id);
  if (!contact) return false;
  deleteContact(*contact);
  return true;
}

std::vector<std::int32_t> ContactStore::removeContacts(const std::vector<std::int32_t>& ids) {
  std::vector<std::int32_t> missing;
  ScopedTransaction transaction(m_database);
  for (std::int32_t id : ids) {
    if (!removeContact(id)) missing.push_back(id);
  }
  transaction.commit();
  return missing;
}

ReplaceResult ContactStore::replaceContact(std::int32_t oldId, const Contact& replacement) {
  ScopedTransaction transaction(m_database);
  const bool oldFound = removeContact(oldId);
  Contact added = replacement;
  if (oldFound) {
    // The same id: what refers to the contact from outside these tables (a
    // synced address book's record of it) still finds it after an edit.
    const ContactTexts& t = added.texts();
    m_database.execute("INSERT INTO contact VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {oldId, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12]});
    for (const Category& category : added.categories()) {
      m_database.execute("INSERT INTO contact_has_category VALUES(?, ?)", {oldId, category.id()});
    }
    added.setId(oldId);
  } else {
    insertContact(added);
  }
  transaction.commit();
  return {added.id(), oldFound};
}

}  // namespace tolvane
