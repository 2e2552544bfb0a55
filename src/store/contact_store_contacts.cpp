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

// The contacts a search picks, with the text bound as ?1 and the category
// as ?2. Every field goes to one function call, which folds the texts and
// matches them in one pass; the column names and the mask of phone fields
// are our own, never outside input.
std::string searchCondition(const ContactSearch& search) {
  std::string condition;
  if (search.categoryId) {
    condition += "contact.id IN (SELECT contact_id FROM contact_has_category WHERE category_id = ?2) AND ";
  }
  std::string columns;
  unsigned phoneFields = 0;
  unsigned position = 0;
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    const auto field = static_cast<ContactField>(i);
    if (search.field && *search.field != field) continue;
    if (isPhoneField(field)) phoneFields |= 1u << position;
    ++position;
    columns += ", contact.";
    columns += contactColumnName(field);
  }
  return condition + "contact_matches(?1, " + std::to_string(phoneFields) + columns + ")";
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

std::vector<Contact> ContactStore::contactsWhere(const std::string& condition, SqlArgs args) {
  std::vector<Contact> contacts = readContacts(m_database.query("SELECT * FROM contact WHERE " + condition, args));
  attachCategories(contacts, " AND link.contact_id IN (SELECT contact.id FROM contact WHERE " + condition + ")", args);
  return contacts;
}

std::vector<Contact> ContactStore::findContacts(const ContactSearch& search) {
  checkSearchText(search.text);
  const std::string condition = searchCondition(search);
  if (!search.categoryId) return contactsWhere(condition, {search.text});
  return contactsWhere(condition, {search.text, *search.categoryId});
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

ContactListing ContactStore::searchContacts(const ContactSearch& search, std::vector<ContactField> fields) {
  checkSearchText(search.text);
  std::string sql = "SELECT contact.id";
  for (ContactField field : fields) {
    sql += ", contact.";
    sql += contactColumnName(field);
  }
  sql += " FROM contact WHERE " + searchCondition(search) + " ORDER BY contact.id";
  if (!search.categoryId) return readListing(m_database.query(sql, {search.text}), std::move(fields));
  return readListing(m_database.query(sql, {search.text, *search.categoryId}), std::move(fields));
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
  // A later contact given this id must not pass for this one on another device.
  if (hasCardUids()) m_database.execute("DELETE FROM contact_card_uid WHERE contact_id = ?", {contact.id()});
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
  // The same card on other devices after an edit.
  const std::optional<std::string> uid = cardUid(oldId);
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
    if (uid) setCardUid(oldId, *uid);
  } else {
    insertContact(added);
  }
  transaction.commit();
  return {added.id(), oldFound};
}

}  // namespace tolvane
