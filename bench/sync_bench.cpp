// The address book sync against a local Radicale: the first sync of 10,000
// cards against fetching the same cards with one bare REPORT by libcurl, an
// incremental sync of one change among them against the bare
// sync-collection request that asks for it, and a first sync of 5,000 cards
// kept in batches against the same sync keeping them all at once.

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bench_support.h"
#include "radicale_server.h"
#include "sync/address_book_sync.h"
#include "sync/sync_tables.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCards = 10000;
constexpr const char* kBook = "/anna/contacts/";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The UID depends on `i` alone, so calling this again with the same `i` and another email gives a
// new version of the same card and not a further one.
std::string card(int i, const std::string& email) {
  const std::string n = std::to_string(i);
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-" + n + "\r\nFN:Person" + n + " Bench\r\nN:Bench;Person" + n +
         ";;;\r\nEMAIL:" + email + "\r\nTEL;TYPE=CELL:+46 70 " + n + "\r\nADR:;;Street " + n +
         ";Town;;12345;Sweden\r\nBDAY:1990-05-01\r\nNOTE:A note\r\nEND:VCARD\r\n";
}

// Only the size is kept. libcurl takes a return value other than the number of bytes it offered as
// a failed write and stops the transfer.
std::size_t discard(char*, std::size_t size, std::size_t count, void* bytes) {
  *static_cast<std::size_t*>(bytes) += size * count;
  return size * count;
}

// One REPORT with the body given, the answer received and thrown away.
double bareReport(const std::string& url, const std::string& body) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/xml; charset=utf-8");
  std::size_t bytes = 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // This changes only the method word; the POSTFIELDS below make libcurl send a body. It doesn't
  // copy that body, so `body` must last until the transfer ends.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "REPORT");
  curl_easy_setopt(curl, CURLOPT_USERPWD, "anna:secret");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
  // The clock covers the transfer alone, but the handle is new, so connecting is part of the time.
  const auto start = Clock::now();
  const CURLcode code = curl_easy_perform(curl);
  const double seconds = secondsSince(start);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // CURLE_OK says only that an answer came, even if it was an HTTP error, so the status is tested
  // too: WebDAV answers a REPORT with 207 Multi-Status. Without an answer it stays 0.
  if (code != CURLE_OK || status != 207) {
    std::fprintf(stderr, "the bare REPORT failed (%s, HTTP %ld)\n", curl_easy_strerror(code), status);
    std::exit(1);
  }
  return seconds;
}

// With an empty token the server lists every card, as for a first sync; with a token from an
// earlier answer, only what has changed since.
std::string syncCollectionBody(const std::string& token) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:sync-collection xmlns:D=\"DAV:\" "
         "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:sync-token>" +
         token +
         "</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/><C:address-data/></D:prop>"
         "</D:sync-collection>";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Empties the store and its records, as before a first sync.
void forgetEverything(tolvane::ContactStore& store) {
  // The ids are gathered first and removed in one call, so the store isn't changed while its
  // contacts are being walked.
  std::vector<std::int32_t> ids;
  for (const tolvane::Contact& contact : store.allContacts()) ids.push_back(contact.id());
  (void)store.removeContacts(ids);
  tolvane::removeAllSyncedCards(store.database());
  tolvane::storeSyncValue(store.database(), tolvane::kSyncCollectionValue, {});
  // The token has to go along with the contacts: a sync that still had it could ask for the
  // changes since then and miss the cards just removed.
  tolvane::storeSyncValue(store.database(), tolvane::kSyncTokenValue, {});
}

}  // namespace

int main() {
  using namespace tolvane;
  bench::ScratchStore scratch("tolvane-sync-bench");
  const std::filesystem::path serverFolder = std::filesystem::current_path() / "radicale";
  test::RadicaleServer server(serverFolder, false);
  const test::Phone phone(server.url(), {});
  phone.request("PROPFIND", "/", {}, {"Depth: 0"});
  std::string all;
  for (int i = 0; i < kCards; ++i) all += card(i, "person" + std::to_string(i) + "@example.org");
  // One PUT of the whole address book makes every card.
  if (phone.request("PUT", kBook, all, {"Content-Type: text/vcard"}).status / 100 != 2) {
    std::fprintf(stderr, "the address book could not be made\n");
    return 1;
  }
  const std::string collection = server.url() + kBook;

  SyncRequest request;
  request.account = {server.url(), "anna", "secret", kBook, {}};
  request.unsurePairs = UnsurePairs::Merge;

  // Untimed: the server reads its new cards once into its own cache first.
  bareReport(collection, syncCollectionBody({}));
  const double bareFirst = bareReport(collection, syncCollectionBody({}));
  auto start = Clock::now();
  const SyncSummary first = syncAddressBook(scratch.store(), request);
  const double firstSync = secondsSince(start);
  // A sync that brought fewer cards would look fast, so the time counts only if all of them
  // arrived.
  if (first.received != kCards) {
    std::fprintf(stderr, "the first sync received %d of %d cards\n", first.received, kCards);
    return 1;
  }
  std::printf("first sync of %d cards: %.3f s; one bare REPORT of them: %.3f s = %.2fx\n", kCards, firstSync, bareFirst,
              firstSync / bareFirst);

  std::vector<double> incremental;
  std::vector<double> bare;
  for (int round = 0; round < 5; ++round) {
    // The five rounds change cards 0, 7, 14, 21 and 28, so no card is changed twice and each sync
    // has exactly one change to find.
    phone.putCard(std::string(kBook) + "card-" + std::to_string(round * 7) + ".vcf",
                  card(round * 7, "changed" + std::to_string(round) + "@example.org"));
    // Read after the change and before the sync, which moves the stored token on. The bare request
    // thus asks for the same single change as the sync after it, and leaves the store untouched.
    const std::string token = readSyncValue(scratch.database(), kSyncTokenValue);
    bare.push_back(bareReport(collection, syncCollectionBody(token)));
    start = Clock::now();
    const SyncSummary one = syncAddressBook(scratch.store(), request);
    incremental.push_back(secondsSince(start));
    if (one.received != 1) {
      std::fprintf(stderr, "an incremental sync received %d changes, not 1\n", one.received);
      return 1;
    }
  }
  std::printf("incremental sync of 1 change among %d: %.4f s; bare sync-collection: %.4f s = %.2fx\n", kCards,
              median(incremental), median(bare), median(incremental) / median(bare));

  constexpr int kBatchedCards = 5000;
  const std::string batchBook = "/anna/batches/";
  std::string some;
  for (int i = 0; i < kBatchedCards; ++i) some += card(i, "person" + std::to_string(i) + "@example.org");
  if (phone.request("PUT", batchBook, some, {"Content-Type: text/vcard"}).status / 100 != 2) {
    std::fprintf(stderr, "the second address book could not be made\n");
    return 1;
  }
  // Copies the account and the pairing choice; only the address book differs, and firstSyncOf()
  // sets the batch size for each run.
  SyncRequest batched = request;
  batched.account.addressBook = batchBook;
  auto firstSyncOf = [&](std::size_t batchCards) {
    // Emptying the store comes before the clock starts, so each call is a true first sync but is
    // charged only for the sync itself.
    forgetEverything(scratch.store());
    batched.batchCards = batchCards;
    const auto began = Clock::now();
    const SyncSummary summary = syncAddressBook(scratch.store(), batched);
    const double seconds = secondsSince(began);
    if (summary.received != kBatchedCards) {
      std::fprintf(stderr, "a first sync received %d of %d cards\n", summary.received, kBatchedCards);
      std::exit(1);
    }
    return seconds;
  };
  firstSyncOf(kSyncBatchCards);  // untimed: the server reads the new cards into its cache
  std::vector<double> inBatches;
  std::vector<double> atOnce;
  // The two ways take turns, so that a slow spell of the machine doesn't fall on one of them
  // alone. Of three times, median() picks the second.
  for (int round = 0; round < 3; ++round) {
    inBatches.push_back(firstSyncOf(kSyncBatchCards));
    // The largest size_t is a limit that 5,000 cards can't reach, so they are kept in one go.
    atOnce.push_back(firstSyncOf(std::numeric_limits<std::size_t>::max()));
  }
  // Above 1.00x the batches cost time: 2.2 s against 2.0 s prints 1.10x.
  std::printf("first sync of %d cards in batches of %zu: %.3f s; all kept at once: %.3f s = %.2fx\n", kBatchedCards,
              kSyncBatchCards, median(inBatches), median(atOnce), median(inBatches) / median(atOnce));
  return 0;
}
