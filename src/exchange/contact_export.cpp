/*
 * Writes selected contacts to a CSV or vCard file and gives each card a lasting UID. CSV is passed
 * on whole; for vCard, exportContacts selects the contacts, has exportedCardUids complete the UIDs
 * of the entire store, and pairs each contact with an identity before writing. New UIDs are hashes
 * of a seed kept in the database and the contact's name, so losing the seed would change those not
 * yet stored.
 */
#include "exchange/contact_export.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <stdexcept>
#include <unordered_set>

#include "store/contact_store.h"
#include "vcard/vcard_writer.h"

namespace tolvane {
namespace {

// The store's own random value the UIDs are made from, in a table of the
// export's own; made at the first export.
constexpr const char* kUidSeedName = "card_uid_seed";

// Two lowercase digits per byte, high half first: 0xA7 gives "a7".
std::string hexOf(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

// Reads the seed, or makes and stores it when the table has none. 16 random bytes become 32 hex
// digits. A failed random source throws before anything is inserted, so no weak seed is kept.
std::string uidSeed(Database& database) {
  database.execute("CREATE TABLE IF NOT EXISTS export_value (name TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)");
  ResultSet rows = database.query("SELECT value FROM export_value WHERE name = ?", {std::string(kUidSeedName)});
  if (!rows.atEnd()) return rows.asText(0);
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("no random bytes for the cards' UIDs");
  }
  std::string seed = hexOf(bytes.data(), bytes.size());
  database.execute("INSERT INTO export_value VALUES(?, ?)", {std::string(kUidSeedName), seed});
  return seed;
}

// A name-based UUID (version 5: SHA-1) of `name` in the store's own space.
std::string nameBasedUuid(const std::string& seed, const std::string& name) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const std::string input = seed + name;
  if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("cannot make a card's UID");
  }
  // These two bytes carry the UUID's version and variant; the other bits stay as hashed. For
  // example, 0xA7 becomes 0x57 and 0xE3 becomes 0xA3.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
  // SHA-1 gives 20 bytes and a UUID holds 16, so the last four are dropped.
  const std::string hex = hexOf(digest.data(), 16);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string revisionNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The format yields 16 characters, and one more is needed for the closing null.
  char text[17];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace

// Seed and new UIDs are written in one transaction. The whole store is covered, not just a
// selection, so a contact's UID does not depend on which contacts are exported.
std::unordered_map<std::int32_t, std::string> exportedCardUids(ContactStore& store) {
  ScopedTransaction transaction(store.database());
  const std::string seed = uidSeed(store.database());
  // A UID once given stays with its contact (through renames too).
  std::unordered_map<std::int32_t, std::string> uids = store.cardUids();
  std::unordered_set<std::string> taken;
  for (const auto& entry : uids) taken.insert(entry.second);
  // The others are made from the name, for contacts of one name in the
  // order of their records: what exports gave before UIDs were kept.
  std::map<std::string, std::map<std::int32_t, std::size_t>> byName;
  for (const Contact& contact : store.allContacts()) {
    std::string name = contact.name();
    // The separator keeps the two parts distinct: without it "Jo" "Anna" and "JoAn" "na" would
    // share one key.
    name.push_back('\x1F');
    name += contact.surname();
    byName[name].emplace(contact.id(), 0);
  }
  for (auto& [name, ids] : byName) {
    std::size_t occurrence = 0;
    for (const auto& entry : ids) {
      // A contact that has its UID still uses up a number. If records 3 and 7 share a name and 3
      // is done, 7 starts at occurrence 1, just as if both were new.
      if (uids.contains(entry.first)) {
        ++occurrence;
        continue;
      }
      std::string uid;
      // The first try for occurrence 0 hashes the bare name, later ones add the number. A UID
      // already taken, perhaps by a contact since renamed, moves on to the next number.
      do {
        std::string key = name;
        if (occurrence > 0) {
          key.push_back('\x1F');
          key += std::to_string(occurrence);
        }
        uid = nameBasedUuid(seed, key);
        ++occurrence;
      } while (taken.contains(uid));
      store.setCardUid(entry.first, uid);
      taken.insert(uid);
      uids.emplace(entry.first, std::move(uid));
    }
  }
  transaction.commit();
  return uids;
}

void exportContacts(ContactStore& store, const std::string& fileName, const ExportSelection& selection,
                    const std::vector<std::string>& ownFiles, ExportFormat format,
                    const std::unordered_map<std::int32_t, std::string>& cardUids) {
  if (format == ExportFormat::Csv) {
    exportContactsToCsv(store, fileName, selection, ownFiles);
    return;
  }
  // Comes before the UIDs are made, so a refused file name leaves the store unchanged.
  refuseProgramFile(fileName, ownFiles);
  const VcardVersion version = format == ExportFormat::Vcard3 ? VcardVersion::V3 : VcardVersion::V4;
  const std::vector<Contact> contacts = selectContactsForExport(store, selection);
  const std::unordered_map<std::int32_t, std::string> made = exportedCardUids(store);
  const std::string rev = revisionNow();
  // Runs parallel to `contacts`: entry i is the identity of contact i.
  std::vector<VcardIdentity> identities;
  identities.reserve(contacts.size());
  for (const Contact& contact : contacts) {
    const auto known = cardUids.find(contact.id());
    if (known != cardUids.end()) {
      identities.push_back({known->second, rev});
    } else {
      // 4.0 asks for a UUID as its address.
      identities.push_back({(version == VcardVersion::V4 ? "urn:uuid:" : "") + made.at(contact.id()), rev});
    }
  }
  writeVcardFile(fileName, contacts, identities, version);
}

}  // namespace tolvane
