#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane {

// Why a sync stopped. Each leaves both sides as they were before the request
// that failed.
enum class SyncErrorKind {
  Offline,       // the server cannot be reached, or it stopped answering
  Insecure,      // an address that is neither HTTPS nor plain HTTP to this computer
  Certificate,   // the server's certificate is not trusted
  Unauthorized,  // the user name or password is refused
  NotFound,      // no address book at the address, or none by the name given
  Server,        // the server answered with an error
  Protocol,      // the server's answer cannot be read, or is larger than an address book
  Moved,         // the server points to an address on another server (scheme, host or port)
  Cancelled,     // the program asked the sync to stop
};

class SyncError : public std::runtime_error {
public:
  SyncError(SyncErrorKind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
  SyncErrorKind kind() const { return m_kind; }

private:
  SyncErrorKind m_kind;
};

// Where the address book is and who reads it. The password is the caller's and
// is never part of an error's text.
struct CardDavAccount {
  std::string url;  // the server, or any address on it
  std::string user;
  std::string password;
  std::string addressBook;  // its path or address, or its display name; empty: the only one (or the first)
  // A PEM file of trusted root certificates; empty trusts the system's store.
  std::string caFile;
  std::chrono::milliseconds connectTimeout{15000};
  std::chrono::milliseconds requestTimeout{300000};
  // A request that moves no byte either way for this long fails (whole
  // seconds; tests wait less for a silent server).
  std::chrono::seconds stallTimeout{30};
};

// An address book the discovery found.
struct AddressBookInfo {
  std::string url;  // absolute
  std::string path;
  std::string displayName;
};

// One card in a listing of the collection: its href as the server gives it,
// its ETag and, when the server sent it along, its text.
struct RemoteCard {
  std::string href;
  std::string etag;
  std::optional<std::string> vcard;
};

// What changed on the server: the cards new or changed (or, for a full
// listing, every card), the hrefs removed, and the server's new sync token
// (empty when it has none). `full` says whether `cards` lists every card.
struct RemoteDelta {
  std::vector<RemoteCard> cards;
  std::vector<std::string> removed;
  std::string syncToken;
  bool full = false;
};

// The answer to a PUT or DELETE: Done, or the precondition failed (the card
// changed or appeared meanwhile), or it is gone.
enum class WriteOutcome { Done, PreconditionFailed, Gone };
struct WriteResult {
  WriteOutcome outcome = WriteOutcome::Done;
  std::string etag;  // the new ETag when the server gives it
};

// The server's side of a sync over WebDAV: one connection, kept open across
// requests. Every call throws SyncError; a set `cancel` ends the next request
// before it starts.
class CardDavClient {
public:
  explicit CardDavClient(const CardDavAccount& account, const std::atomic<bool>* cancel = nullptr);
  ~CardDavClient();
  CardDavClient(const CardDavClient&) = delete;
  CardDavClient& operator=(const CardDavClient&) = delete;

  // Through /.well-known/carddav, the current user's principal and its
  // address-book home, every address book there.
  std::vector<AddressBookInfo> discoverAddressBooks();
  // The address book the account names: a path or address is taken as it
  // is, a display name (or nothing) is looked up by discovery.
  std::string resolveAddressBook();

  // Changes since `syncToken` (everything for an empty one) by a
  // sync-collection report, the cards' texts asked along unless `withTexts`
  // is false. A server without the report, or one that no longer knows the
  // token, gives a full listing of ETags instead.
  RemoteDelta changesSince(const std::string& collectionUrl, const std::string& syncToken, bool withTexts = true);
  // The texts of the cards (the hrefs of a listing), by addressbook-multiget.
  std::vector<RemoteCard> fetchCards(const std::string& collectionUrl, const std::vector<std::string>& hrefs);
  // One card with its ETag; none when it is gone.
  std::optional<RemoteCard> fetchCard(const std::string& href);

  // PUT with If-Match of `etag`, or If-None-Match: * for a new card (empty `etag`).
  WriteResult putCard(const std::string& href, const std::string& vcard, const std::string& etag);
  // DELETE with If-Match of `etag`.
  WriteResult deleteCard(const std::string& href, const std::string& etag);

  // The href of a new card in the collection: its path and `name`.
  std::string newCardHref(const std::string& collectionUrl, const std::string& name) const;

  struct Impl;

private:
  std::unique_ptr<Impl> m_impl;
};

// Refuses an address that is not HTTPS, or plain HTTP to a loopback address.
void checkServerAddress(const std::string& url);

// One response of a WebDAV multistatus, with the properties the client asks
// for, as the server gave them (hrefs not resolved).
struct DavEntry {
  std::string href;
  int status = 0;      // the response's own status; 0 when it has properties instead
  bool found = false;  // a propstat of status 2xx came with it; the fields below are its
  std::string etag;
  std::optional<std::string> addressData;
  std::string displayName;
  bool isCollection = false;
  bool isAddressBook = false;
  std::string principalHref;  // current-user-principal
  std::string homeHref;       // addressbook-home-set
};

struct DavAnswer {
  std::vector<DavEntry> entries;
  std::string syncToken;
};

// Reads a multistatus answer, whatever prefixes its name spaces have. Throws
// SyncError (Protocol) for a text that is not one.
DavAnswer readDavAnswer(std::string text);

}  // namespace tolvane
