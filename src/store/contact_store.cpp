/*
 * Creates the tables of a new store, judges whether an opened file has what the program needs, and
 * stores what the contact details window holds. readSchemaState first counts tables by name and
 * goes on to findSchemaGap, which compares columns, only when all three are there. saveContact
 * turns category names into stored categories and hands over to replaceContact or addContact,
 * which do the writing.
 */
#include "store/contact_store.h"

#include <algorithm>

namespace tolvane {

namespace {

// The statements that make a store; the engine keeps the CREATE texts as written.
constexpr const char* kSchema[] = {
    "CREATE TABLE contact ( id INTEGER  NOT NULL, name VARCHAR(255), surname VARCHAR(255), nickname VARCHAR(255), "
    "telephone VARCHAR(40), mobiletelephone VARCHAR(40), address VARCHAR(255), city VARCHAR(255), stateprovince "
    "VARCHAR(255), country VARCHAR(255), zip VARCHAR(12), email VARCHAR(255), webpage VARCHAR(255), comments VARCHAR, "
    "PRIMARY KEY(id)); ",
    "CREATE TABLE category ( id INTEGER  NOT NULL, name VARCHAR(255)  NOT NULL, PRIMARY KEY(id)); ",
    "CREATE TABLE contact_has_category ( contact_id INTEGER  NOT NULL, category_id INTEGER  NOT NULL, "
    "PRIMARY KEY(contact_id, category_id), FOREIGN KEY(contact_id) REFERENCES contact(id) ON DELETE NO ACTION ON "
    "UPDATE NO ACTION, FOREIGN KEY(category_id) REFERENCES category(id) ON DELETE NO ACTION ON UPDATE NO ACTION); ",
    "CREATE INDEX contact_has_category_FKIndex1 ON contact_has_category (contact_id); ",
    "CREATE INDEX contact_has_category_FKIndex2 ON contact_has_category (category_id); ",
    "INSERT INTO category VALUES(NULL, 'General'); ",
};

// Every table the program reads or writes, with every column it uses.
struct UsedTable {
  const char* name;
  std::vector<const char*> columns;
};
// Has to agree with kSchema: a column listed here that kSchema does not create would make a newly
// built store read as Incomplete.
const std::vector<UsedTable>& usedTables() {
  static const std::vector<UsedTable> tables = {
      {"contact",
       {"id", "name", "surname", "nickname", "telephone", "mobiletelephone", "address", "city", "stateprovince",
        "country", "zip", "email", "webpage", "comments"}},
      {"category", {"id", "name"}},
      {"contact_has_category", {"contact_id", "category_id"}},
  };
  return tables;
}

}  // namespace

std::string schemaGapText(const SchemaGap& gap) {
  std::string text;
  if (!gap.column.empty()) text.append("the column ").append(gap.column).append(" of ");
  return text.append("the table ").append(gap.table);
}

std::optional<SchemaGap> ContactStore::findSchemaGap() {
  for (const UsedTable& table : usedTables()) {
    // The names are the program's own constants, never outside input.
    ResultSet rows = m_database.query(std::string("PRAGMA table_info(").append(table.name).append(");"));
    std::vector<std::string> present;
    for (; !rows.atEnd(); rows.next()) present.push_back(rows.asText(1));
    // The engine answers table_info for an unknown table with no rows rather than an error, so an
    // empty list means the table itself is missing. Column 1 of each row is the column's name.
    if (present.empty()) return SchemaGap{table.name, {}};
    for (const char* column : table.columns) {
      // The comparison is exact, so a column whose name differs only in letter case counts as
      // missing. Columns beyond those listed are ignored.
      if (std::find(present.begin(), present.end(), column) == present.end()) return SchemaGap{table.name, column};
    }
  }
  return std::nullopt;
}

SchemaState ContactStore::readSchemaState() {
  ResultSet rows = m_database.query("SELECT name FROM sqlite_master WHERE type = 'table';");
  int found = 0;
  int tables = 0;
  for (; !rows.atEnd(); rows.next()) {
    const std::string name = rows.asText(0);
    ++tables;
    if (name == "contact" || name == "category" || name == "contact_has_category") ++found;
  }
  // Other tables count here too: a file with nothing but some unrelated table is Incomplete, not
  // Empty. Table names are unique in a database, so a count of 3 below means each of the three is
  // present.
  if (tables == 0) return SchemaState::Empty;
  if (found != 3) return SchemaState::Incomplete;
  return findSchemaGap() ? SchemaState::Incomplete : SchemaState::Complete;
}

void ContactStore::buildSchema() {
  ScopedTransaction transaction(m_database);
  // Run in array order, as the indexes and the "General" row need their tables to exist already.
  for (const char* statement : kSchema) m_database.execute(statement);
  transaction.commit();
}

ReplaceResult ContactStore::saveContact(EditMode mode, std::int32_t contactId, const ContactTexts& texts,
                                        const std::vector<std::string>& categoryNames) {
  std::vector<Category> categories;
  for (const std::string& name : categoryNames) {
    // categoryByName also gives none when several rows share the name, so such a name is passed
    // over like one that is gone.
    if (std::optional<Category> category = categoryByName(name)) categories.push_back(*category);
  }
  if (mode == EditMode::Update) return replaceContact(contactId, Contact(texts, std::move(categories)));
  // Create ignores contactId. There was no old contact to miss, so oldFound is true.
  return {addContact(texts, std::move(categories)), true};
}

}  // namespace tolvane
