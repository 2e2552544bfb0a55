/*
 * Syncs the contact store with a CardDAV address book in both directions. The state of both sides
 * at the last sync is kept as one record per linked card: its address, etag, UID, text and the
 * contact's state. ServerSync compares a snapshot of the store and these records with what the
 * server reports, takes in the server's changes first, then sends this side's, and collects the
 * local effects as LocalWrite entries. applyLocalChanges puts such entries into the store in one
 * transaction, together with the sync token. syncAddressBook joins the steps and also has new
 * contacts saved in batches while cards are still arriving.
 */
#include "sync/address_book_sync.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "exchange/duplicate_keys.h"
#include "sync/card_text.h"

namespace tolvane {
namespace {

// The general category is left out because CategoryResolver::resolve puts it back first for
// whatever list it gets.
std::vector<std::string> categoryNames(const Contact& contact) {
  std::vector<std::string> names;
  for (const Category& category : contact.categories()) {
    if (category.name() != kGeneralCategoryName) names.push_back(category.name());
  }
  return names;
}

// Conflict copies have no record, so without this test prepareMatching would take them for new
// contacts and send them to the server.
bool inConflictCategory(const Contact& contact) {
  return std::any_of(contact.categories().begin(), contact.categories().end(),
                     [](const Category& category) { return category.name() == kConflictCategoryName; });
}

// The space goes in only between two non-empty parts: "Ann" and "Lee" give "Ann Lee", a surname
// alone gives "Lee" with no space in front.
std::string fullName(const ContactTexts& texts) {
  std::string name = texts[static_cast<std::size_t>(ContactField::Name)];
  const std::string& surname = texts[static_cast<std::size_t>(ContactField::Surname)];
  if (!name.empty() && !surname.empty()) name.push_back(' ');
  return name + surname;
}

// Compares the folded form of the text fields alone; differing categories do not make a pair
// unsure, since mergedContact joins them anyway.
bool sameTexts(const ContactTexts& a, const ContactTexts& b) {
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    if (foldForComparison(a[i]) != foldForComparison(b[i])) return false;
  }
  return true;
}

// Empty keys never count as equal; otherwise any two contacts without an email would look like the
// same person.
bool likelySame(const DuplicateKeys& a, const DuplicateKeys& b) {
  return (!a.email.empty() && a.email == b.email) || (!a.cellphone.empty() && a.cellphone == b.cellphone) ||
         (!a.fullName.empty() && a.fullName == b.fullName);
}

// A server card read along with its text.
struct ServerCard {
  RemoteCard remote;
  CardContact contact;
  // Compared with contactState of the contact here to see whether both sides agree. Left empty in
  // the cards built only for createdFromServer, which does not read it.
  std::string state;
};

// This side's fields, the server's where this side has none; the categories of both.
Contact mergedContact(const Contact& local, const CardContact& server) {
  ContactTexts texts = local.texts();
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    // A field filled on both sides keeps this side's text: telephone "111" here and "222" there
    // stay "111", while an email known only to the server is taken over.
    if (texts[i].empty()) texts[i] = server.texts[i];
  }
  Contact merged(std::move(texts), local.categories());
  for (const std::string& name : server.categories) {
    const auto& have = merged.categories();
    if (std::none_of(have.begin(), have.end(), [&](const Category& c) { return c.name() == name; })) {
      // Holds a name without a store id; the id is found or made later, when applyLocalChanges
      // resolves the names.
      merged.addCategory(Category(name));
    }
  }
  merged.setId(local.id());
  return merged;
}

// Serves a single run. It keeps references to the snapshot and the request, and its contact
// pointers point into the snapshot's list, so both must outlive it and the list must not change
// meanwhile.
class ServerSync {
public:
  ServerSync(const LocalSnapshot& snapshot, const SyncRequest& request)
      : m_snapshot(snapshot), m_request(request), m_client(request.account, request.cancel) {}

  // The order matters: sortDelta needs m_records, takeCard needs the lookup tables of
  // prepareMatching, and the server's changes fill m_done before sendLocalChanges reads it.
  // sendNewContacts comes last, when paired contacts have left m_unsynced.
  ServerOutcome run() {
    report(SyncPhase::Listing, 0, 0);
    m_collection = m_client.resolveAddressBook();
    // Records belong to one address book. If the resolved one differs, none are loaded, the
    // contacts are matched afresh as in a first sync, and the stored records are marked for
    // clearing.
    const bool sameCollection = m_collection == m_snapshot.collection;
    m_out.changes.collection = m_collection;
    m_out.changes.replaceAllRecords = !sameCollection && !m_snapshot.cards.empty();
    if (sameCollection) {
      for (const SyncedCard& card : m_snapshot.cards) m_records.emplace(card.href, card);
    }
    for (const Contact& contact : m_snapshot.contacts) m_contacts.emplace(contact.id(), &contact);

    // An empty token asks for the whole listing, which sortDelta then has to tell apart from a
    // list of changes.
    m_batchToken = sameCollection ? m_snapshot.syncToken : std::string();
    // Without a token, every card: their texts come afterwards, in batches.
    RemoteDelta delta = m_client.changesSince(m_collection, m_batchToken, !m_batchToken.empty());
    m_out.changes.syncToken = delta.syncToken;
    sortDelta(delta);
    prepareMatching();
    receiveCards();
    if (!m_out.summary.unsure.empty() && m_request.unsurePairs == UnsurePairs::Ask) {
      // Nothing sent, and nothing applied but the new cards that pair with
      // nothing here: the question comes first.
      return {std::move(m_out.summary), LocalChanges{}};
    }
    applyServerRemovals();
    applyServerChanges();
    sendLocalChanges();
    sendNewContacts();
    return std::move(m_out);
  }

private:
  void report(SyncPhase phase, std::size_t done, std::size_t total) const {
    if (m_request.progress) m_request.progress({phase, done, total});
  }

  // Null means that the contact of a record no longer exists here, which the callers treat as a
  // removal on this side.
  const Contact* contact(std::int32_t id) const {
    auto found = m_contacts.find(id);
    return found == m_contacts.end() ? nullptr : found->second;
  }

  // The cards that are new or changed, and the records whose cards are gone.
  void sortDelta(RemoteDelta& delta) {
    std::set<std::string> listed;
    for (RemoteCard& card : delta.cards) {
      listed.insert(card.href);
      auto record = m_records.find(card.href);
      // Cards this side wrote in the last sync can be reported back as changes; their etag equals
      // the recorded one, so they are skipped. An empty etag proves nothing, and the card is then
      // treated as changed.
      if (record != m_records.end() && !card.etag.empty() && record->second.etag == card.etag) continue;
      m_changed.push_back(std::move(card));
    }
    // A full listing names no removals, so a record that it does not list counts as removed. A
    // partial one names them, and those without a record here concern nothing.
    if (delta.full) {
      for (const auto& [href, record] : m_records) {
        if (listed.count(href) == 0) m_removed.push_back(href);
      }
    } else {
      for (const std::string& href : delta.removed) {
        if (m_records.count(href) != 0) m_removed.push_back(href);
      }
    }
  }

  // The texts of the new and changed cards, which the listing of a first
  // sync leaves out, fetched and handed on a batch at a time.
  void receiveCards() {
    const std::size_t total = m_changed.size();
    // At least 1: a batch of 0 would divide by zero below and keep the fetching loop from
    // advancing. With 5 missing cards and a batch of 2 the ranges are 0-2, 2-4 and 4-5.
    const std::size_t batch = std::max<std::size_t>(m_request.batchCards, 1);
    std::size_t done = 0;
    std::vector<std::string> missing;
    for (RemoteCard& card : m_changed) {
      if (!card.vcard) {
        missing.push_back(card.href);
        continue;
      }
      takeCard(std::move(card));
      if (++done % batch == 0) handOverBatch(done, total);
    }
    // Hands over what the last incomplete batch left; after a complete one no writes are waiting
    // and it just reports progress.
    handOverBatch(done, total);
    for (std::size_t start = 0; start < missing.size(); start += batch) {
      const std::size_t end = std::min(missing.size(), start + batch);
      const std::vector<std::string> hrefs(missing.begin() + static_cast<std::ptrdiff_t>(start),
                                           missing.begin() + static_cast<std::ptrdiff_t>(end));
      // Keyed by address, so the cards are taken in the order asked for, whatever order the answer
      // has.
      std::map<std::string, RemoteCard> fetched;
      for (RemoteCard& card : m_client.fetchCards(m_collection, hrefs)) fetched[card.href] = std::move(card);
      for (const std::string& href : hrefs) {
        auto found = fetched.find(href);
        // Gone since the listing: the next sync sees it.
        if (found != fetched.end()) takeCard(std::move(found->second));
      }
      // Counts the cards asked for, not those that came, so the progress still reaches the total
      // when some are gone.
      done += hrefs.size();
      handOverBatch(done, total);
    }
    // Paired contacts must not be sent as new cards. They can leave the list only now: m_keys,
    // m_taken and the lookup tables hold positions in m_unsynced, which erasing shifts.
    std::set<const Contact*> paired;
    for (const auto& [card, local] : m_pairs) paired.insert(local);
    m_unsynced.erase(std::remove_if(m_unsynced.begin(), m_unsynced.end(),
                                    [&](const Contact* local) { return paired.count(local) != 0; }),
                     m_unsynced.end());
  }

  // A card without a record that pairs with no contact here becomes a new
  // contact at once; the others wait for the decisions after the receiving.
  void takeCard(RemoteCard card) {
    std::optional<CardContact> read = readCardContact(*card.vcard);
    if (!read) {
      ++m_out.summary.unreadable;
      return;
    }
    // Has to be computed before the next line moves the texts and categories out of read.
    std::string state = contactState(read->texts, read->categories);
    ServerCard server{std::move(card), std::move(*read), std::move(state)};
    if (m_records.count(server.remote.href) == 0) {
      const Contact* local = pairOf(server);
      if (local == nullptr) {
        LocalWrite write = createdFromServer(server, true);
        ++m_out.summary.received;
        // With applyBatch set, the new contact is saved while the receiving goes on; without it,
        // it waits among the final changes.
        if (m_request.applyBatch) {
          m_batch.writes.push_back(std::move(write));
        } else {
          addLocal(std::move(write));
        }
        return;
      }
      // The size before the push_back is the index the card is about to get in m_cards;
      // applyServerChanges looks the pair up by it.
      m_pairs.emplace(m_cards.size(), local);
    }
    m_cards.push_back(std::move(server));
  }

  void handOverBatch(std::size_t done, std::size_t total) {
    if (m_request.applyBatch && !m_batch.writes.empty()) {
      m_batch.collection = m_collection;
      // The old token, not the new one: if the sync breaks off after this batch, the next one asks
      // from the same point again and skips the saved cards by their etags.
      m_batch.syncToken = m_batchToken;
      // The first batch takes the clearing of old records along and switches it off for all that
      // follows. Left on, a later batch or the final changes would erase the records just written.
      m_batch.replaceAllRecords = std::exchange(m_out.changes.replaceAllRecords, false);
      m_request.applyBatch(std::exchange(m_batch, {}));
    }
    if (total > 0) report(SyncPhase::Receiving, done, total);
  }

  // The contacts here without a record, whose keys the cards without one
  // are looked up by; a record whose card is gone there keeps its contact,
  // removed with it or sent again.
  void prepareMatching() {
    // Contacts with a record are matched through it and stay out of the search by keys.
    std::set<std::int32_t> linked;
    for (const auto& [href, record] : m_records) linked.insert(record.contactId);
    for (const Contact& local : m_snapshot.contacts) {
      if (linked.count(local.id()) == 0 && !inConflictCategory(local)) m_unsynced.push_back(&local);
    }
    m_keys.reserve(m_unsynced.size());
    for (const Contact* local : m_unsynced) m_keys.push_back(duplicateKeys(local->texts()));
    // emplace keeps the first contact for a key. If two share an email, a card with that email
    // finds the first; the second can still be found by its cellphone or name.
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
      if (!m_keys[i].email.empty()) m_byEmail.emplace(m_keys[i].email, i);
      if (!m_keys[i].cellphone.empty()) m_byCell.emplace(m_keys[i].cellphone, i);
      if (!m_keys[i].fullName.empty()) m_byName.emplace(m_keys[i].fullName, i);
    }
  }

  // The contact here a new card is: the same fields pair at once, a shared
  // key makes an unsure pair.
  const Contact* pairOf(const ServerCard& card) {
    const DuplicateKeys cardKeys = duplicateKeys(card.contact.texts);
    std::optional<std::size_t> candidate;
    // Tried from email over cellphone to full name; the first key that leads to a contact not yet
    // taken decides, and later keys are not looked at.
    for (auto* index : {&m_byEmail, &m_byCell, &m_byName}) {
      const std::string& key = index == &m_byEmail  ? cardKeys.email
                               : index == &m_byCell ? cardKeys.cellphone
                                                    : cardKeys.fullName;
      if (key.empty()) continue;
      auto found = index->find(key);
      if (found != index->end() && m_taken.count(found->second) == 0) {
        candidate = found->second;
        break;
      }
    }
    if (!candidate || !likelySame(m_keys[*candidate], cardKeys)) return nullptr;
    const Contact* local = m_unsynced[*candidate];
    const bool sure = sameTexts(local->texts(), card.contact.texts);
    // Returns before the contact is marked as taken. The card becomes a contact of its own, and
    // the one here stays free for another card or is sent as new.
    if (!sure && m_request.unsurePairs == UnsurePairs::KeepApart) return nullptr;
    // Keeps pairs one to one: a second card with the same email cannot claim this contact as well.
    m_taken.insert(*candidate);
    if (!sure) {
      // Under Ask, one entry is enough to make run stop before anything is sent; otherwise the
      // pair is merged like a sure one.
      m_out.summary.unsure.push_back(
          {local->id(), fullName(local->texts()), fullName(card.contact.texts), card.remote.href});
    }
    return local;
  }

  // Compares with the state stored at the last sync. A missing contact gives false, so callers
  // test for null themselves.
  bool contactChanged(const SyncedCard& record) const {
    const Contact* local = contact(record.contactId);
    return local != nullptr && contactState(*local) != record.localState;
  }

  SyncedCard recordOf(const RemoteCard& card, const std::string& uid, std::int32_t contactId, const std::string& text,
                      const std::string& state) const {
    return {card.href, card.etag, uid, contactId, text, state};
  }

  void addLocal(LocalWrite write) { m_out.changes.writes.push_back(std::move(write)); }

  LocalWrite createdFromServer(const ServerCard& card, bool withRecord) const {
    LocalWrite write;
    write.kind = LocalWrite::Kind::Create;
    write.texts = card.contact.texts;
    write.categories = card.contact.categories;
    if (withRecord) {
      // The contact id 0 and the empty state are placeholders: applyLocalChanges fills in both
      // once the contact has been inserted.
      write.record = recordOf(card.remote, card.contact.uid, 0, *card.remote.vcard, {});
    } else {
      // Without a record the copy has no link to the server card; the category marks it and keeps
      // it from being sent.
      write.categories.push_back(kConflictCategoryName);
    }
    return write;
  }

  void createFromServer(const ServerCard& card, bool withRecord) { addLocal(createdFromServer(card, withRecord)); }

  void recordOnly(SyncedCard record) {
    LocalWrite write;
    write.kind = LocalWrite::Kind::Record;
    // Copied before the next line moves the record away.
    write.contactId = record.contactId;
    write.record = std::move(record);
    addLocal(std::move(write));
  }

  void applyServerRemovals() {
    for (const std::string& href : m_removed) {
      const SyncedCard& record = m_records.at(href);
      // Keeps sendLocalChanges from handling the same card a second time.
      m_done.insert(href);
      // Safe together with sendAgain, because applyLocalChanges removes records before it goes
      // through the writes, so the new record for this address survives.
      m_out.changes.removedRecords.push_back(href);
      const Contact* local = contact(record.contactId);
      if (local == nullptr) continue;
      if (contactChanged(record)) {
        sendAgain(record, *local);
        continue;
      }
      LocalWrite write;
      write.kind = LocalWrite::Kind::Delete;
      write.contactId = local->id();
      // The contact is deleted only if it is still in this state when the change is applied.
      write.expectedState = record.localState;
      addLocal(std::move(write));
      ++m_out.summary.received;
    }
  }

  // Removed there, changed here: the card it was goes back with the edit,
  // under its own UID and with all that no field holds.
  void sendAgain(const SyncedCard& record, const Contact& local) {
    const std::string text = rewrittenCardText(record.vcard, local);
    const WriteResult put = m_client.putCard(record.href, text, {});
    if (put.outcome != WriteOutcome::Done) return;  // a card there again: paired at the next sync
    ++m_out.summary.sent;
    recordOnly({record.href, put.etag, record.uid, local.id(), text, contactState(local)});
  }

  // With a record there are four cases: contact gone here, the card is made a contact again;
  // contact untouched, it is updated; both changed to the same state, just the record is renewed;
  // both changed differently, keepBoth.
  void applyServerChanges() {
    for (std::size_t c = 0; c < m_cards.size(); ++c) {
      const ServerCard& card = m_cards[c];
      auto record = m_records.find(card.remote.href);
      if (record == m_records.end()) {
        // takeCard stores a card without a record only after entering its pair, so at() finds one.
        mergePair(card, *m_pairs.at(c));
        continue;
      }
      m_done.insert(card.remote.href);
      const Contact* local = contact(record->second.contactId);
      if (local == nullptr) {
        // Removed here, changed there: the changed one stays.
        createFromServer(card, true);
        ++m_out.summary.received;
      } else if (!contactChanged(record->second)) {
        LocalWrite write;
        write.kind = LocalWrite::Kind::Update;
        write.contactId = local->id();
        write.expectedState = record->second.localState;
        write.texts = card.contact.texts;
        write.categories = card.contact.categories;
        write.record = recordOf(card.remote, card.contact.uid, local->id(), *card.remote.vcard, {});
        addLocal(std::move(write));
        ++m_out.summary.received;
      } else if (card.state == contactState(*local)) {
        recordOnly(recordOf(card.remote, card.contact.uid, local->id(), *card.remote.vcard, card.state));
      } else {
        keepBoth(card.remote, card.contact, *local);
      }
    }
  }

  // Both sides changed: the server's version becomes a conflict copy here and
  // this side's goes to the server over it, the rest of the server's new text kept.
  void keepBoth(const RemoteCard& remote, const CardContact& server, const Contact& local) {
    ++m_out.summary.conflicts;
    // Queued before the server is written to, so its version is kept here whatever the write
    // brings.
    createFromServer({remote, server, {}}, false);
    const std::string text = rewrittenCardText(*remote.vcard, local);
    // Carries the etag of the version just copied, so the write is refused if the card has changed
    // since.
    const WriteResult put = m_client.putCard(remote.href, text, remote.etag);
    if (put.outcome != WriteOutcome::Done) return;  // changed again: the next sync looks again
    ++m_out.summary.sent;
    recordOnly({remote.href, put.etag, server.uid, local.id(), text, contactState(local)});
  }

  // Each side is written only if the merge differs from it. If this side has just a telephone and
  // the server just an email, the merge has both: the card is sent and the contact updated. If the
  // server already had everything, nothing is sent.
  void mergePair(const ServerCard& card, const Contact& local) {
    const Contact merged = mergedContact(local, card.contact);
    const std::string mergedState = contactState(merged);
    std::string text = *card.remote.vcard;
    std::string etag = card.remote.etag;
    if (mergedState != card.state) {
      text = rewrittenCardText(text, merged);
      const WriteResult put = m_client.putCard(card.remote.href, text, etag);
      if (put.outcome != WriteOutcome::Done) return;  // changed meanwhile: paired at the next sync
      etag = put.etag;
      ++m_out.summary.sent;
    }
    LocalWrite write;
    write.contactId = local.id();
    write.record = SyncedCard{card.remote.href, etag, card.contact.uid, local.id(), text, mergedState};
    if (mergedState != contactState(local)) {
      write.kind = LocalWrite::Kind::Update;
      // The state before the merge: an edit made here during the sync makes applyLocalChanges
      // leave the contact alone.
      write.expectedState = contactState(local);
      write.texts = merged.texts();
      write.categories = categoryNames(merged);
      ++m_out.summary.received;
    }
    addLocal(std::move(write));
  }

  void sendLocalChanges() {
    // Collected first so that the progress can give the total. Records in m_done were settled from
    // the server's side and are left out.
    std::vector<const SyncedCard*> pending;
    for (const auto& [href, record] : m_records) {
      if (m_done.count(href) != 0) continue;
      const Contact* local = contact(record.contactId);
      if (local == nullptr || contactState(*local) != record.localState) pending.push_back(&record);
    }
    std::size_t done = 0;
    for (const SyncedCard* record : pending) {
      report(SyncPhase::Sending, ++done, pending.size());
      const Contact* local = contact(record->contactId);
      if (local == nullptr) {
        sendRemoval(*record);
      } else {
        sendChange(*record, *local);
      }
    }
  }

  // The old record goes on every path. If the card was changed there, a new contact with a fresh
  // record replaces it; if it was already gone, nothing is counted as sent.
  void sendRemoval(const SyncedCard& record) {
    const WriteResult result = m_client.deleteCard(record.href, record.etag);
    if (result.outcome == WriteOutcome::PreconditionFailed) {
      // Changed there since: the changed one stays.
      if (std::optional<RemoteCard> current = m_client.fetchCard(record.href)) {
        if (std::optional<CardContact> read = readCardContact(*current->vcard)) {
          m_out.changes.removedRecords.push_back(record.href);
          createFromServer({*current, *read, {}}, true);
          ++m_out.summary.received;
          return;
        }
      }
    }
    if (result.outcome == WriteOutcome::Done) ++m_out.summary.sent;
    m_out.changes.removedRecords.push_back(record.href);
  }

  void sendChange(const SyncedCard& record, const Contact& local) {
    // Rewrites the text stored at the last sync rather than starting anew, so parts of the card
    // that no field holds are kept.
    std::string text = rewrittenCardText(record.vcard, local);
    WriteResult put = m_client.putCard(record.href, text, record.etag);
    if (put.outcome == WriteOutcome::PreconditionFailed) {
      // A 412 is a conflict, never an overwrite.
      std::optional<RemoteCard> current = m_client.fetchCard(record.href);
      std::optional<CardContact> read = current ? readCardContact(*current->vcard) : std::nullopt;
      // The record stays as it was, so the contact still differs from it and its change is pending
      // again at the next sync.
      if (!read) return;
      keepBoth(*current, *read, local);
      return;
    }
    if (put.outcome == WriteOutcome::Gone) {
      // Removed there, changed here: the changed one goes back.
      put = m_client.putCard(record.href, text, {});
      if (put.outcome != WriteOutcome::Done) return;
    }
    ++m_out.summary.sent;
    recordOnly({record.href, put.etag, record.uid, local.id(), text, contactState(local)});
  }

  void sendNewContacts() {
    std::size_t done = 0;
    for (const Contact* local : m_unsynced) {
      report(SyncPhase::Sending, ++done, m_unsynced.size());
      // Each attempt uses a new UID and so a new address, which gets past one already in use.
      // After two failures the contact stays without a record and is tried again at the next sync.
      for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string uid = newCardUid();
        const std::string href = m_client.newCardHref(m_collection, uid + ".vcf");
        const std::string text = newCardText(*local, uid);
        const WriteResult put = m_client.putCard(href, text, {});
        if (put.outcome != WriteOutcome::Done) continue;
        ++m_out.summary.sent;
        recordOnly({href, put.etag, uid, local->id(), text, contactState(*local)});
        break;
      }
    }
  }

  const LocalSnapshot& m_snapshot;
  const SyncRequest& m_request;
  CardDavClient m_client;
  std::string m_collection;
  // By card address; stays empty when the address book is not the one of the last sync.
  std::map<std::string, SyncedCard> m_records;
  std::unordered_map<std::int32_t, const Contact*> m_contacts;
  std::vector<RemoteCard> m_changed;
  std::vector<std::string> m_removed;
  std::vector<ServerCard> m_cards;
  std::vector<const Contact*> m_unsynced;
  std::vector<DuplicateKeys> m_keys;  // of m_unsynced
  // From a key to a position in m_unsynced and m_keys, valid until receiveCards erases the paired
  // contacts.
  std::unordered_map<std::string, std::size_t> m_byEmail, m_byCell, m_byName;
  std::set<std::size_t> m_taken;
  std::map<std::size_t, const Contact*> m_pairs;  // index in m_cards to the contact here
  // Addresses of cards already handled from the server's side.
  std::set<std::string> m_done;
  std::string m_batchToken;  // the token the records had as the sync started
  // New contacts received since the last handover.
  LocalChanges m_batch;
  ServerOutcome m_out;
};

// Category names to categories, made when missing; a name is taken regardless
// of letter case, as the store's rules say.
class CategoryResolver {
public:
  explicit CategoryResolver(ContactStore& store) : m_store(store) {
    // Read once; categories made later are added too, so a name new in several writes gets one
    // row.
    for (Category& category : store.allCategories()) m_known.emplace(foldForComparison(category.name()), category);
  }
  std::vector<Category> resolve(const std::vector<std::string>& names) {
    std::vector<Category> categories;
    auto add = [&](const std::string& name) {
      const std::string key = foldForComparison(name);
      if (key.empty()) return;
      auto found = m_known.find(key);
      if (found == m_known.end()) {
        const std::int32_t id = m_store.addCategory(name);
        found = m_known.emplace(key, Category(name, id)).first;
      }
      // Compared by id, so "Friends" and "friends" in one list give a single entry.
      if (std::none_of(categories.begin(), categories.end(),
                       [&](const Category& c) { return c.id() == found->second.id(); })) {
        categories.push_back(found->second);
      }
    };
    // First and unconditional: contacts written by a sync are always in the general category.
    add(kGeneralCategoryName);
    for (const std::string& name : names) add(name);
    return categories;
  }

private:
  ContactStore& m_store;
  std::map<std::string, Category> m_known;
};

}  // namespace

// For example, 3 received, 1 sent, no conflict and 2 unreadable give "3 received, 1 sent, 0
// conflicts, 2 unreadable cards left alone".
std::string syncSummaryText(const SyncSummary& summary) {
  std::string text = std::to_string(summary.received) + " received, " + std::to_string(summary.sent) + " sent, " +
                     std::to_string(summary.conflicts) + (summary.conflicts == 1 ? " conflict" : " conflicts");
  if (summary.unreadable > 0) {
    text += ", ";
    text += std::to_string(summary.unreadable);
    text += summary.unreadable == 1 ? " unreadable card left alone" : " unreadable cards left alone";
  }
  return text;
}

// An empty address means that syncing is not set up; the other settings are passed on unchecked.
std::optional<CardDavAccount> carddavAccount(const Settings& settings) {
  if (settings.carddavUrl.empty()) return std::nullopt;
  CardDavAccount account;
  account.url = settings.carddavUrl;
  account.user = settings.carddavUser;
  account.password = settings.carddavPassword;
  account.addressBook = settings.carddavAddressBook;
  return account;
}

LocalSnapshot readLocalSnapshot(ContactStore& store) {
  Database& database = store.database();
  // Comes before the reads, since a store that was never synced may not have these tables yet.
  ensureSyncTables(database);
  LocalSnapshot snapshot;
  snapshot.contacts = store.allContacts();
  snapshot.cards = readSyncedCards(database);
  snapshot.collection = readSyncValue(database, kSyncCollectionValue);
  snapshot.syncToken = readSyncValue(database, kSyncTokenValue);
  return snapshot;
}

// Does not touch the store itself; what has to be saved on the way goes through
// request.applyBatch, the rest is returned.
ServerOutcome syncWithServer(const LocalSnapshot& snapshot, const SyncRequest& request) {
  return ServerSync(snapshot, request).run();
}

void applyLocalChanges(ContactStore& store, const LocalChanges& changes) {
  // Empty changes come from a run that stopped to ask about unsure pairs. Returning here keeps the
  // stored address book and token, so the next sync sees the same changes again.
  if (changes.collection.empty()) return;
  Database& database = store.database();
  // Contacts, records and token are stored together or not at all. A token saved without its
  // changes would make the next sync miss them.
  ScopedTransaction transaction(database);
  ensureSyncTables(database);
  if (changes.replaceAllRecords) removeAllSyncedCards(database);
  for (const std::string& href : changes.removedRecords) removeSyncedCard(database, href);
  CategoryResolver categories(store);
  for (const LocalWrite& write : changes.writes) {
    // A copy, because the id and state are filled in below while the changes are const.
    std::optional<SyncedCard> record = write.record;
    switch (write.kind) {
      case LocalWrite::Kind::Create: {
        Contact contact(write.texts, categories.resolve(write.categories));
        store.insertContact(contact);
        if (record) {
          record->contactId = contact.id();
          record->localState = contactState(contact);
        }
        break;
      }
      case LocalWrite::Kind::Update: {
        std::optional<Contact> current = store.contactById(write.contactId);
        // Edited here while the sync ran: the edit stays, the record as it was.
        if (!current || contactState(*current) != write.expectedState) continue;
        Contact updated(write.texts, categories.resolve(write.categories));
        (void)store.replaceContact(write.contactId, updated);
        updated.setId(write.contactId);
        // Taken from the contact as read back, so that it matches what the next snapshot reads and
        // an untouched contact does not look edited.
        if (record) record->localState = contactState(*store.contactById(write.contactId));
        break;
      }
      case LocalWrite::Kind::Delete: {
        std::optional<Contact> current = store.contactById(write.contactId);
        // A contact edited meanwhile stays. Its record has been removed above, so the next sync
        // treats it as one not yet on the server.
        if (current && contactState(*current) == write.expectedState) store.deleteContact(*current);
        break;
      }
      case LocalWrite::Kind::Record:
        break;
    }
    if (record) storeSyncedCard(database, *record);
  }
  storeSyncValue(database, kSyncCollectionValue, changes.collection);
  storeSyncValue(database, kSyncTokenValue, changes.syncToken);
  transaction.commit();
}

SyncSummary syncAddressBook(ContactStore& store, const SyncRequest& request) {
  const LocalSnapshot snapshot = readLocalSnapshot(store);
  SyncRequest batched = request;
  // Runs during syncWithServer, each batch in its own transaction, so contacts already received
  // survive a later failure. The snapshot does not contain them, so this run does not send them
  // back.
  batched.applyBatch = [&store](LocalChanges&& batch) { applyLocalChanges(store, batch); };
  ServerOutcome outcome = syncWithServer(snapshot, batched);
  if (request.progress) request.progress({SyncPhase::Saving, 0, 0});
  applyLocalChanges(store, outcome.changes);
  return outcome.summary;
}

}  // namespace tolvane
