#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "store/contact_store.h"
#include "sync/carddav_client.h"
#include "sync/sync_tables.h"

namespace tolvane {

// The category a server's version of a contact goes to when both sides
// changed it; contacts in it are not sent to the server.
inline constexpr const char* kConflictCategoryName = "Sync conflicts";

// What to do with a contact here and a card there that may be the same person
// (one of email, cellphone or name and surname alike, not all fields).
enum class UnsurePairs {
  Ask,        // stop before changing anything and list them
  Merge,      // one contact: this side's fields, the server's where this side has none
  KeepApart,  // two contacts
};

struct UnsurePair {
  std::int32_t contactId = 0;
  std::string localName;   // name and surname here
  std::string serverName;  // name and surname on the server
  std::string href;
};

enum class SyncPhase { Listing, Receiving, Sending, Saving };
struct SyncProgress {
  SyncPhase phase = SyncPhase::Listing;
  std::size_t done = 0;  // Receiving: the cards received so far
  std::size_t total = 0;
};

struct LocalChanges;

// New cards from the server go to the local side in batches of this many, so
// that a first sync stopped on the way keeps what had arrived.
inline constexpr std::size_t kSyncBatchCards = 500;

struct SyncRequest {
  CardDavAccount account;
  UnsurePairs unsurePairs = UnsurePairs::Ask;
  // Set from another thread to end the sync before its next request.
  const std::atomic<bool>* cancel = nullptr;
  // Called on the syncing thread.
  std::function<void(const SyncProgress&)> progress;
  // Takes each batch of new cards as it arrives, each to be applied whole
  // (applyLocalChanges); called on the syncing thread. Unset, they wait for
  // the end with the other changes.
  std::function<void(LocalChanges&&)> applyBatch;
  std::size_t batchCards = kSyncBatchCards;
};

struct SyncSummary {
  int received = 0;    // contacts added, changed or removed here
  int sent = 0;        // cards added, changed or removed on the server
  int conflicts = 0;   // contacts both sides changed: the server's version is kept beside this one
  int unreadable = 0;  // server cards that hold no readable vCard, left alone
  // With UnsurePairs::Ask: the pairs to ask about. Nothing was changed on
  // either side; sync again with the answer.
  std::vector<UnsurePair> unsure;
};

// "12 received, 3 sent, 1 conflict".
std::string syncSummaryText(const SyncSummary& summary);

// The account the settings hold; none when no server address is set.
std::optional<CardDavAccount> carddavAccount(const Settings& settings);

// The local side as a sync starts: the contacts and the records of the synced cards.
struct LocalSnapshot {
  std::vector<Contact> contacts;
  std::vector<SyncedCard> cards;
  std::string collection;
  std::string syncToken;
};
LocalSnapshot readLocalSnapshot(ContactStore& store);

// One change of the local side, found while talking to the server.
struct LocalWrite {
  enum class Kind {
    Create,  // a new contact (and its record, if any, with the new id)
    Update,  // the contact gets `texts` and `categories`, unless it changed since the snapshot
    Delete,  // the contact goes, unless it changed since the snapshot
    Record,  // only the record changes
  };
  Kind kind = Kind::Record;
  std::int32_t contactId = 0;
  std::string expectedState;
  ContactTexts texts;
  std::vector<std::string> categories;
  std::optional<SyncedCard> record;
};

struct LocalChanges {
  bool replaceAllRecords = false;  // another address book than the records are of
  std::vector<std::string> removedRecords;
  std::vector<LocalWrite> writes;
  std::string collection;
  // A batch keeps the token the records had, so that a sync stopped after it
  // asks again for everything since then.
  std::string syncToken;
};

struct ServerOutcome {
  SyncSummary summary;
  LocalChanges changes;
};

// Talks to the server: reads its changes, decides, and sends this side's
// changes. Touches no store, so it runs on any thread; new cards leave by
// `request.applyBatch` as they arrive. Throws SyncError.
ServerOutcome syncWithServer(const LocalSnapshot& snapshot, const SyncRequest& request);

// Applies the local side in one transaction, the sync token with it: a
// failure leaves the store as it was. A contact edited here since the
// snapshot is left as edited (the next sync sees the difference).
void applyLocalChanges(ContactStore& store, const LocalChanges& changes);

// All three, on the store's thread, each batch of new cards applied as it
// arrives: a sync that fails or is stopped keeps them, and the next one goes
// on from there.
SyncSummary syncAddressBook(ContactStore& store, const SyncRequest& request);

}  // namespace tolvane
