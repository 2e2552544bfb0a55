/*
 * Keeps the sync's state in two tables of the store: one row per synced card, keyed by its href,
 * and named text values beside them. ensureSyncTables has to come first, since the other functions
 * use the tables without making them. The writers run single statements and open no transaction of
 * their own.
 */
#include "sync/sync_tables.h"

namespace tolvane {

void ensureSyncTables(Database& database) {
  ScopedTransaction transaction(database);
  // IF NOT EXISTS leaves a table that is already there as it is, so a column added here does not
  // reach an existing store.
  database.execute(
      "CREATE TABLE IF NOT EXISTS synced_card (href TEXT NOT NULL PRIMARY KEY, etag TEXT NOT NULL, uid TEXT NOT "
      "NULL, contact_id INTEGER NOT NULL, vcard TEXT NOT NULL, local_state TEXT NOT NULL)");
  database.execute("CREATE INDEX IF NOT EXISTS synced_card_contact ON synced_card (contact_id)");
  database.execute("CREATE TABLE IF NOT EXISTS sync_value (name TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)");
  transaction.commit();
}

std::vector<SyncedCard> readSyncedCards(Database& database) {
  std::vector<SyncedCard> cards;
  // Without an ORDER BY the rows come in no promised order.
  ResultSet rows = database.query("SELECT href, etag, uid, contact_id, vcard, local_state FROM synced_card");
  for (; !rows.atEnd(); rows.next()) {
    cards.push_back({rows.asText(0), rows.asText(1), rows.asText(2), rows.asInt(3), rows.asText(4), rows.asText(5)});
  }
  return cards;
}

void storeSyncedCard(Database& database, const SyncedCard& card) {
  // The values are matched by position, so their order must stay that of the columns in CREATE
  // TABLE.
  database.execute("INSERT OR REPLACE INTO synced_card VALUES(?, ?, ?, ?, ?, ?)",
                   {card.href, card.etag, card.uid, card.contactId, card.vcard, card.localState});
}

void removeSyncedCard(Database& database, const std::string& href) {
  database.execute("DELETE FROM synced_card WHERE href = ?", {href});
}

void removeAllSyncedCards(Database& database) { database.execute("DELETE FROM synced_card"); }

std::string readSyncValue(Database& database, const std::string& name) {
  ResultSet rows = database.query("SELECT value FROM sync_value WHERE name = ?", {name});
  // A missing name and a stored empty text look the same to the caller.
  return rows.atEnd() ? std::string() : rows.asText(0);
}

void storeSyncValue(Database& database, const std::string& name, const std::string& value) {
  database.execute("INSERT OR REPLACE INTO sync_value VALUES(?, ?)", {name, value});
}

}  // namespace tolvane
