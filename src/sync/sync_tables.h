#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/database.h"

namespace tolvane {

// What the store keeps of one card of the synced address book: the server's
// text of it (so that what no field holds goes back unchanged), where it is,
// its ETag and UID, the local contact it is, and that contact's fields as
// they were when last synced (contactState), to tell a local change.
struct SyncedCard {
  std::string href;
  std::string etag;
  std::string uid;
  std::int32_t contactId = 0;
  std::string vcard;
  std::string localState;
};

// Makes the tables of the synced cards and of the sync's own values when the
// store has none yet. Run by the session each time the store opens.
void ensureSyncTables(Database& database);

std::vector<SyncedCard> readSyncedCards(Database& database);
// Adds or replaces the record of `card.href`.
void storeSyncedCard(Database& database, const SyncedCard& card);
void removeSyncedCard(Database& database, const std::string& href);
void removeAllSyncedCards(Database& database);

// The address book the records are of, and the server's sync token; empty when none.
std::string readSyncValue(Database& database, const std::string& name);
void storeSyncValue(Database& database, const std::string& name, const std::string& value);

inline constexpr const char* kSyncCollectionValue = "collection";
inline constexpr const char* kSyncTokenValue = "token";

}  // namespace tolvane
