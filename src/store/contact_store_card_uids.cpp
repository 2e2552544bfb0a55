/*
 * Keeps the UID of each contact's card in a table of its own, which setCardUid creates on first
 * use. Both readers ask hasCardUids first, because a query naming a table that does not exist
 * fails instead of giving no rows.
 */
#include "store/contact_store.h"

namespace tolvane {

// Made with the first UID given; a store that never gave one has no such table.
bool ContactStore::hasCardUids() {
  return !m_database.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'contact_card_uid'").atEnd();
}

std::unordered_map<std::int32_t, std::string> ContactStore::cardUids() {
  std::unordered_map<std::int32_t, std::string> uids;
  if (!hasCardUids()) return uids;
  for (ResultSet rows = m_database.query("SELECT contact_id, uid FROM contact_card_uid"); !rows.atEnd(); rows.next())
    uids.emplace(rows.asInt(0), rows.asText(1));
  return uids;
}

std::optional<std::string> ContactStore::cardUid(std::int32_t contactId) {
  if (!hasCardUids()) return std::nullopt;
  ResultSet rows = m_database.query("SELECT uid FROM contact_card_uid WHERE contact_id = ?", {contactId});
  if (rows.atEnd()) return std::nullopt;
  return rows.asText(0);
}

void ContactStore::setCardUid(std::int32_t contactId, const std::string& uid) {
  m_database.execute(
      "CREATE TABLE IF NOT EXISTS contact_card_uid (contact_id INTEGER NOT NULL PRIMARY KEY, uid TEXT NOT NULL)");
  // contact_id is the primary key, so a second UID for the same contact replaces the first and a
  // contact has at most one.
  m_database.execute("INSERT OR REPLACE INTO contact_card_uid VALUES(?, ?)", {contactId, uid});
}

}  // namespace tolvane
