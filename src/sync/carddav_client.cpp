/*
 * Speaks CardDAV over libcurl: finds a user's address books, lists what changed in one, and reads,
 * writes and deletes cards. Requests go through one send method, and multistatus answers are
 * flattened into entries from which the public methods build their results. Before the password
 * can leave, send checks for a stop, the address and the server's origin; it also turns transport
 * failures, oversized answers and a 401 into SyncError, and leaves other statuses to its callers.
 * The curl handle is made on the first request and reused, so what differs between requests has to
 * be set each time.
 */
#include "sync/carddav_client.h"

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "common/curl_handles.h"
#include "common/secure.h"

namespace tolvane {
namespace {

// The two name spaces are written into requests; answers are matched by local name, without a look
// at the name space.
constexpr const char* kDav = "DAV:";
constexpr const char* kCardDav = "urn:ietf:params:xml:ns:carddav";
// The most of an answer read, decoded, before the request fails: a bound on
// what a hostile or broken server can make the sync hold. A multistatus holds
// at most one address book: 50,000 cards (more than the largest address books
// kept by mail providers) of 5 KiB on average with their href, ETag and XML,
// some with a photo, is 256 MiB. A card alone may carry a large photo: a few
// MB of picture in Base64, 8 MiB.
constexpr std::size_t kMaxListingBytes = std::size_t{256} << 20;
constexpr std::size_t kMaxCardBytes = std::size_t{8} << 20;
// Hrefs per multiget, so that a request and its answer do not grow with the address book: 1,200
// cards take three requests, of 500, 500 and 200.
constexpr std::size_t kMultigetBatch = 500;

// Owns one parsed libcurl address and frees it once, which is why it cannot be copied. `part`
// gives an empty string for a part that is absent as well as for one that cannot be read.
struct UrlHandle {
  UrlHandle() : handle(curl_url()) {
    if (handle == nullptr) throw std::bad_alloc();
  }
  ~UrlHandle() { curl_url_cleanup(handle); }
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
  std::string part(CURLUPart which, unsigned int flags = 0) const {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string out(text);
    curl_free(text);
    return out;
  }
  CURLU* handle;
};

bool isLoopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  return host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

// `reference` (an href, absolute or not) read against `base`.
std::string resolveUrl(const std::string& base, const std::string& reference) {
  UrlHandle url;
  // An address set on a handle that already holds one is resolved against it, so the order
  // matters. With the base path /books/home/, "a.vcf" gives /books/home/a.vcf and "/x/a.vcf" gives
  // /x/a.vcf. An absolute reference replaces the host too, so the result may be on another server;
  // send checks for that.
  if (curl_url_set(url.handle, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.handle, CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
    throw SyncError(SyncErrorKind::Protocol, "The address \"" + printable(reference) + "\" cannot be read.");
  }
  return url.part(CURLUPART_URL);
}

std::string pathOf(const std::string& url) {
  UrlHandle handle;
  // An address that cannot be parsed comes back unchanged: an empty path would make
  // discoverAddressBooks take it for a bare server address.
  if (curl_url_set(handle.handle, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  return handle.part(CURLUPART_PATH);
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Scheme, host and port, as in "https://dav.example.org:443": whom the
// password is sent to. Empty for an address that cannot be read.
std::string originOf(const std::string& url) {
  UrlHandle handle;
  if (curl_url_set(handle.handle, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  // Asking for the default port makes an address without a port equal to one that spells it out:
  // https alone gives 443. Scheme and host are lowered because their case has no meaning.
  return lowered(handle.part(CURLUPART_SCHEME)) + "://" + lowered(handle.part(CURLUPART_HOST)) + ":" +
         handle.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// An address to show: without a user name or password in it.
std::string shownUrl(const std::string& url) {
  UrlHandle handle;
  if (curl_url_set(handle.handle, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return printable(url);
  // Setting a part to null removes it from the address.
  curl_url_set(handle.handle, CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.handle, CURLUPART_PASSWORD, nullptr, 0);
  return printable(handle.part(CURLUPART_URL));
}

// A collection's address may come with or without its last slash. Adding it makes the two compare
// equal and lets a card's name be appended.
std::string withTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// Servers choose their own prefixes: "D:href", "d:href" and "href" all give "href".
std::string_view localName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks at direct children and returns a null node when none matches. pugixml lets a null node be
// queried further, so calls can be nested without a test: a missing element ends up as empty text.
pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && localName(c) == name) return c;
  }
  return {};
}

// Trims the white space that an indented answer puts around hrefs, tokens and ETags. A card's text
// is read without this function, as its line ends belong to it.
std::string textOf(const pugi::xml_node& node) {
  std::string text = node.child_value();
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Gives 0 for a line without a number. That is in no status class, so a propstat without a status
// is passed over.
int statusCode(const std::string& line) {
  // "HTTP/1.1 404 Not Found"
  std::istringstream in(line);
  std::string version;
  int code = 0;
  in >> version >> code;
  return code;
}

// A request body: the root element in the DAV and CardDAV name spaces.
struct RequestBody {
  // Binds the prefixes D and C, the two that element names in request bodies may use.
  explicit RequestBody(const char* rootName) {
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    root = document.append_child(rootName);
    root.append_attribute("xmlns:D") = kDav;
    root.append_attribute("xmlns:C") = kCardDav;
  }
  std::string text() const {
    std::ostringstream out;
    document.save(out, "", pugi::format_raw);
    return out.str();
  }
  pugi::xml_document document;
  // A handle into `document`, usable only while that lives.
  pugi::xml_node root;
};

// The names come with their D: or C: prefix; each becomes an empty element, which asks for that
// property.
std::string propfindBody(std::initializer_list<const char*> properties) {
  RequestBody body("D:propfind");
  pugi::xml_node prop = body.root.append_child("D:prop");
  for (const char* property : properties) prop.append_child(property);
  return body.text();
}

// Filled by the curl callbacks during one transfer. send sets `limit` before the transfer starts;
// `tooLarge` tells an answer stopped at the bound from other failures.
struct Reply {
  long status = 0;
  std::string body;
  std::string etag;
  std::string location;
  std::size_t limit = kMaxListingBytes;
  bool tooLarge = false;
};

// Counts the bytes as libcurl decodes them, so that a small compressed answer
// that unpacks to gigabytes stops at the bound too.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<Reply*>(user);
  const std::size_t bytes = size * count;
  // The body never grows past the limit, so the subtraction cannot wrap, and no sum of two sizes
  // can overflow. With 10 bytes of room left, a block of 11 is refused whole. Taking fewer bytes
  // than offered makes libcurl end the transfer.
  if (bytes > reply->limit - reply->body.size()) {
    reply->tooLarge = true;
    return 0;
  }
  reply->body.append(data, bytes);
  return bytes;
}

// libcurl hands over one header line per call. Names are lowered because HTTP ignores their case.
// An ETag keeps its quotes, since it goes back to the server as it came.
std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<Reply*>(user);
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.remove_suffix(1);
    }
    if (name == "etag") reply->etag = std::string(value);
    if (name == "location") reply->location = std::string(value);
  }
  // A new status line (after a 100 Continue) starts a new set of headers.
  if (line.rfind("HTTP/", 0) == 0) {
    reply->etag.clear();
    reply->location.clear();
  }
  return bytes;
}

int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A result other than 0 makes libcurl abort with the code that transportError reports as
  // Cancelled. This lets a stop take effect in the middle of a slow transfer; send looks at the
  // same flag between transfers.
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel != nullptr && cancel->load() ? 1 : 0;
}

SyncError transportError(CURLcode code, const char* detail) {
  // libcurl may leave the detail empty; its general text for the code stands in then.
  const std::string reason = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      return {SyncErrorKind::Cancelled, "The sync was stopped."};
    case CURLE_OPERATION_TIMEDOUT:
      return {SyncErrorKind::Offline, "The server stopped answering: " + reason};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return {SyncErrorKind::Certificate, "The server's certificate is not trusted: " + reason};
    // A failure without a case of its own counts as the server being out of reach.
    default:
      return {SyncErrorKind::Offline, "The server cannot be reached: " + reason};
  }
}

SyncError otherServer(const std::string& what, const std::string& url, const std::string& origin) {
  return {SyncErrorKind::Moved, "The server " + what + " " + shownUrl(url) +
                                    ", on another server; the password is sent only to " + origin +
                                    ". Check the server address in Settings."};
}

}  // namespace

// A known debt: to be split with its own tests; new code stays under the threshold.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
DavAnswer readDavAnswer(std::string text) {
  pugi::xml_document document;
  // Parsed in place: the document points into `text`, so what is needed is copied into strings
  // before both go at the end of this function.
  const pugi::xml_parse_result parsed = document.load_buffer_inplace(text.data(), text.size());
  const pugi::xml_node root = document.document_element();
  if (!parsed || localName(root) != "multistatus") {
    throw SyncError(SyncErrorKind::Protocol, "The server's answer is not a WebDAV multistatus.");
  }
  DavAnswer answer;
  answer.syncToken = textOf(child(root, "sync-token"));
  for (pugi::xml_node response = root.first_child(); response; response = response.next_sibling()) {
    if (localName(response) != "response") continue;
    DavEntry entry;
    entry.href = textOf(child(response, "href"));
    // A status directly under the response speaks of the whole resource; a sync-collection report
    // marks a removed card this way, with 404.
    if (pugi::xml_node status = child(response, "status")) entry.status = statusCode(textOf(status));
    for (pugi::xml_node propstat = response.first_child(); propstat; propstat = propstat.next_sibling()) {
      // Properties the server does not have come in a propstat of their own, with 404 and empty
      // elements. Reading that one would turn a missing property into a found one.
      if (localName(propstat) != "propstat" || statusCode(textOf(child(propstat, "status"))) / 100 != 2) continue;
      const pugi::xml_node props = child(propstat, "prop");
      if (!props) continue;
      // Several propstats of status 2xx add up.
      entry.found = true;
      if (pugi::xml_node etag = child(props, "getetag")) entry.etag = textOf(etag);
      // Not trimmed, and set even when empty, so that a card without text can be told from an
      // answer without the property.
      if (pugi::xml_node data = child(props, "address-data")) entry.addressData = data.child_value();
      if (pugi::xml_node name = child(props, "displayname")) entry.displayName = textOf(name);
      if (pugi::xml_node types = child(props, "resourcetype")) {
        // Two flags, because the plain listing of cards skips any collection, while discovery
        // looks for address books alone.
        entry.isCollection = static_cast<bool>(child(types, "collection"));
        entry.isAddressBook = static_cast<bool>(child(types, "addressbook"));
      }
      if (pugi::xml_node principal = child(props, "current-user-principal")) {
        entry.principalHref = textOf(child(principal, "href"));
      }
      if (pugi::xml_node home = child(props, "addressbook-home-set")) entry.homeHref = textOf(child(home, "href"));
    }
    answer.entries.push_back(std::move(entry));
  }
  return answer;
}

void checkServerAddress(const std::string& url) {
  UrlHandle handle;
  // The flag lets an address with a scheme unknown to libcurl parse, so that it is refused below
  // with the message about HTTPS and not as something that is no address.
  if (curl_url_set(handle.handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    throw SyncError(SyncErrorKind::Insecure, "\"" + printable(url) + "\" is not a server address.");
  }
  std::string scheme = handle.part(CURLUPART_SCHEME);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme == "https") return;
  if (scheme == "http" && isLoopbackHost(handle.part(CURLUPART_HOST))) return;
  throw SyncError(SyncErrorKind::Insecure, "\"" + printable(url) +
                                               "\" is not an HTTPS address: the password and the contacts are "
                                               "sent only over HTTPS (plain HTTP only to this computer).");
}

// The state behind the public methods. `origin` is fixed from the account's address and does not
// follow redirects. The handle and the error buffer are shared by all requests without a lock, so
// one client must not be used from two threads at once; `cancel` is the one thing meant to be set
// from outside.
struct CardDavClient::Impl {
  Impl(const CardDavAccount& account, const std::atomic<bool>* cancel)
      : account(account), cancel(cancel), origin(originOf(account.url)) {}
  ~Impl() { wipe(account.password); }

  Reply send(const std::string& method, const std::string& url, const std::string& body,
             std::initializer_list<std::string> headers) {
    if (cancel != nullptr && cancel->load()) throw SyncError(SyncErrorKind::Cancelled, "The sync was stopped.");
    // The address is checked before the origins are compared: two addresses that cannot be read
    // would both have an empty origin and pass for the same server.
    checkServerAddress(url);
    if (originOf(url) != origin) throw otherServer("names", url, origin);
    if (!curl) prepare();
    CURL* handle = curl.get();
    Reply reply;
    const bool oneCard = method == "GET" || method == "PUT" || method == "DELETE";
    // The bound goes by method and covers error answers too: 8 MiB where one card is handled, 256
    // MiB for listings and reports.
    reply.limit = oneCard ? kMaxCardBytes : kMaxListingBytes;
    CurlStringList headerList;
    for (const std::string& header : headers) headerList.append(header);
    // Without this header libcurl would label the body as form data.
    if (!body.empty()) headerList.append("Content-Type: " + contentType(method));
    setCurlOption(handle, CURLOPT_URL, url.c_str(), "URL");
    setCurlOption(handle, CURLOPT_CUSTOMREQUEST, method.c_str(), "CUSTOMREQUEST");
    setCurlOption(handle, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L, "NOBODY");
    // The reused handle may still be set up to send the last request's body; HTTPGET returns it to
    // a request without one. The name in CUSTOMREQUEST is what goes out, so DELETE can share this
    // branch.
    if (method == "GET" || method == "DELETE") {
      setCurlOption(handle, CURLOPT_HTTPGET, 1L, "HTTPGET");
      setCurlOption(handle, CURLOPT_CUSTOMREQUEST, method.c_str(), "CUSTOMREQUEST");
    } else {
      // POSTFIELDS is how a body is attached to PUT, PROPFIND and REPORT, with CUSTOMREQUEST
      // replacing the POST it implies. libcurl keeps the pointer and makes no copy, so `body` has
      // to live until the transfer ends.
      setCurlOption(handle, CURLOPT_POSTFIELDS, body.c_str(), "POSTFIELDS");
      setCurlOption(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()), "POSTFIELDSIZE");
    }
    setCurlOption(handle, CURLOPT_HTTPHEADER, headerList.get(), "HTTPHEADER");
    setCurlOption(handle, CURLOPT_WRITEDATA, &reply, "WRITEDATA");
    setCurlOption(handle, CURLOPT_HEADERDATA, &reply, "HEADERDATA");
    // Cleared so that the message of an earlier request is not shown for this one.
    errorBuffer[0] = '\0';
    const CURLcode code = curl_easy_perform(handle);
    // The list is freed when this call ends, while the handle lives on; it must not keep pointing
    // there.
    setCurlOption(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr), "HTTPHEADER");
    // Tested before the code: an answer stopped by collectBody ends as a write error, which
    // transportError would report as a server that cannot be reached.
    if (reply.tooLarge) {
      throw SyncError(SyncErrorKind::Protocol, "The server's answer is larger than " +
                                                   std::to_string(reply.limit >> 20) + " MiB, more than " +
                                                   (oneCard ? "a card" : "an address book") + " holds.");
    }
    if (code != CURLE_OK) throw transportError(code, errorBuffer);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    // Handled here for all requests, so the callers do not see this status.
    if (reply.status == 401) {
      throw SyncError(SyncErrorKind::Unauthorized, "The server refused the user name or password.");
    }
    return reply;
  }

  static std::string contentType(const std::string& method) {
    return method == "PUT" ? "text/vcard; charset=utf-8" : "application/xml; charset=utf-8";
  }

  // Sets what stays the same for the life of the client; address, method, headers, body and the
  // reply to fill are set by send.
  void prepare() {
    curl = makeCurlEasy();
    CURL* handle = curl.get();
    TransferRules rules;
    rules.protocols = "http,https";
    rules.caFile = account.caFile;
    rules.connectTimeout = account.connectTimeout;
    rules.totalTimeout = account.requestTimeout;
    rules.stallTimeout = account.stallTimeout;
    applyTransferRules(handle, rules, errorBuffer);
    // With Basic as the one method allowed, libcurl sends the password along at once and does not
    // wait for the server to ask. The checks in send therefore have to come before the transfer.
    setCurlOption(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC), "HTTPAUTH");
    setCurlOption(handle, CURLOPT_USERNAME, account.user.c_str(), "USERNAME");
    setCurlOption(handle, CURLOPT_PASSWORD, account.password.c_str(), "PASSWORD");
    // libcurl calls checkCancel only with NOPROGRESS off; otherwise a stop would go unnoticed
    // until the transfer ended.
    setCurlOption(handle, CURLOPT_NOPROGRESS, 0L, "NOPROGRESS");
    setCurlOption(handle, CURLOPT_XFERINFOFUNCTION, checkCancel, "XFERINFOFUNCTION");
    setCurlOption(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel), "XFERINFODATA");
    setCurlOption(handle, CURLOPT_WRITEFUNCTION, collectBody, "WRITEFUNCTION");
    setCurlOption(handle, CURLOPT_HEADERFUNCTION, collectHeader, "HEADERFUNCTION");
    setCurlOption(handle, CURLOPT_ACCEPT_ENCODING, "", "ACCEPT_ENCODING");
  }

  // A PROPFIND that follows up to five redirects on the same server; one to
  // another server stops the sync, since the password would go along.
  Reply propfind(std::string& url, const std::string& depth, const std::string& body) {
    // `url` is changed to the address that answered, so that the caller resolves the hrefs in the
    // answer against it. Hops 0 to 5 make six requests at most; a redirect in the sixth reply is
    // handed back with its 3xx status, which the callers treat as a failed answer.
    for (int hop = 0;; ++hop) {
      Reply reply = send("PROPFIND", url, body, {"Depth: " + depth});
      const bool redirect = reply.status >= 300 && reply.status < 400 && !reply.location.empty();
      if (!redirect || hop == 5) return reply;
      url = resolveUrl(url, reply.location);
      // send would refuse this address as well; testing here lets the message say that the server
      // redirected.
      if (originOf(url) != origin) throw otherServer("sent the address book to", url, origin);
    }
  }

  static void requireMultistatus(const Reply& reply, const std::string& what) {
    // 207 is the WebDAV multistatus, the one status whose body goes to readDavAnswer.
    if (reply.status == 207) return;
    const SyncErrorKind kind = reply.status == 404 ? SyncErrorKind::NotFound : SyncErrorKind::Server;
    throw SyncError(kind, "The server answered HTTP " + std::to_string(reply.status) + " to " + what + ".");
  }

  // The first href of `property` in a depth-0 PROPFIND of `url`, resolved.
  std::string findHref(std::string url, const char* property, std::string DavEntry::*field) {
    Reply reply = propfind(url, "0", propfindBody({property}));
    // An empty result lets discovery go on to its next address. A refused password, a failed
    // connection or a redirect to another server still throws and ends the search.
    if (reply.status != 207) return {};
    for (const DavEntry& entry : readDavAnswer(std::move(reply.body)).entries) {
      if (!(entry.*field).empty()) return resolveUrl(url, entry.*field);
    }
    return {};
  }

  CardDavAccount account;
  const std::atomic<bool>* cancel;
  std::string origin;
  CurlEasy curl;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

CardDavClient::CardDavClient(const CardDavAccount& account, const std::atomic<bool>* cancel)
    : m_impl(std::make_unique<Impl>(account, cancel)) {
  // Refuses an unusable account address before any request is made; send repeats the check because
  // later addresses come from the server.
  checkServerAddress(account.url);
}

CardDavClient::~CardDavClient() = default;

// Goes from the user's principal to the principal's address book home and then to the collections
// in that home. Finding no principal throws; a home without address books gives an empty list.
std::vector<AddressBookInfo> CardDavClient::discoverAddressBooks() {
  const std::string& start = m_impl->account.url;
  const std::string wellKnown = resolveUrl(start, "/.well-known/carddav");
  // An address whose path is empty or just slashes does not say where the service is, so the
  // well-known path is tried first. With a longer path the given address goes first and the
  // well-known one is the fallback.
  const bool bare = pathOf(start).find_first_not_of('/') == std::string::npos;
  std::string principal;
  for (const std::string& url :
       bare ? std::vector<std::string>{wellKnown, start} : std::vector<std::string>{start, wellKnown}) {
    principal = m_impl->findHref(url, "D:current-user-principal", &DavEntry::principalHref);
    if (!principal.empty()) break;
  }
  if (principal.empty()) {
    throw SyncError(SyncErrorKind::NotFound, "No address book server was found at \"" + printable(start) + "\".");
  }
  std::string home = m_impl->findHref(principal, "C:addressbook-home-set", &DavEntry::homeHref);
  // When no home is named, the collections under the principal itself are listed.
  if (home.empty()) home = principal;

  // Depth 1 returns the home itself and other kinds of collection too, hence the test in the loop.
  // After a redirect `home` holds the new address, against which the hrefs are resolved.
  Reply reply = m_impl->propfind(home, "1", propfindBody({"D:resourcetype", "D:displayname"}));
  Impl::requireMultistatus(reply, "the list of address books");
  std::vector<AddressBookInfo> books;
  for (const DavEntry& entry : readDavAnswer(std::move(reply.body)).entries) {
    if (!entry.isAddressBook) continue;
    AddressBookInfo book;
    book.url = resolveUrl(home, entry.href);
    book.path = pathOf(book.url);
    book.displayName = entry.displayName;
    books.push_back(std::move(book));
  }
  return books;
}

std::string CardDavClient::resolveAddressBook() {
  const std::string& named = m_impl->account.addressBook;
  // A path or full address is taken without asking the server, so a wrong one shows up with the
  // first request made to it. Anything else is a name to look up.
  if (!named.empty() && (named.front() == '/' || named.rfind("https://", 0) == 0 || named.rfind("http://", 0) == 0)) {
    return withTrailingSlash(resolveUrl(m_impl->account.url, named));
  }
  const std::vector<AddressBookInfo> books = discoverAddressBooks();
  if (books.empty()) throw SyncError(SyncErrorKind::NotFound, "The server holds no address book for this user.");
  // With no name set, the first book in the server's order is taken.
  if (named.empty()) return withTrailingSlash(books.front().url);
  for (const AddressBookInfo& book : books) {
    // The last segment of the path also counts as a name: /dav/books/work/ gives "work". Both
    // names are tried book by book, so the first book that matches either way wins.
    std::string last = book.path;
    while (!last.empty() && last.back() == '/') last.pop_back();
    last = last.substr(last.find_last_of('/') + 1);
    if (book.displayName == named || last == named) return withTrailingSlash(book.url);
  }
  throw SyncError(SyncErrorKind::NotFound, "The server holds no address book called \"" + printable(named) + "\".");
}

// A known debt: to be split with its own tests; new code stays under the threshold.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
RemoteDelta CardDavClient::changesSince(const std::string& collectionUrl, const std::string& syncToken,
                                        bool withTexts) {
  // With an empty token the server reports the whole collection, and `full` tells the caller so. A
  // card that is gone may then simply be absent and has to be found by comparison, while an answer
  // to a known token names it with a 404.
  RequestBody body("D:sync-collection");
  body.root.append_child("D:sync-token").text() = syncToken.c_str();
  // Level 1 covers the direct members of the collection, not what lies in collections below it.
  body.root.append_child("D:sync-level").text() = "1";
  pugi::xml_node prop = body.root.append_child("D:prop");
  prop.append_child("D:getetag");
  if (withTexts) prop.append_child("C:address-data");
  Reply reply = m_impl->send("REPORT", collectionUrl, body.text(), {});
  if (reply.status == 404) throw SyncError(SyncErrorKind::NotFound, "The address book is not on the server.");
  if (reply.status == 207) {
    DavAnswer answer = readDavAnswer(std::move(reply.body));
    // Without a new token there is nothing to continue from next time, so such an answer is not
    // used and the plain listing below takes over.
    if (!answer.syncToken.empty()) {
      RemoteDelta delta;
      delta.full = syncToken.empty();
      delta.syncToken = std::move(answer.syncToken);
      const std::string collectionPath = withTrailingSlash(pathOf(collectionUrl));
      for (DavEntry& entry : answer.entries) {
        // The collection may be reported along with its cards. Hrefs can be paths or full
        // addresses, with or without the last slash, so both sides are brought to the same form
        // before they are compared.
        if (withTrailingSlash(pathOf(resolveUrl(collectionUrl, entry.href))) == collectionPath) continue;
        if (entry.status == 404) {
          delta.removed.push_back(std::move(entry.href));
          continue;
        }
        // Neither removed nor with properties that could be read: such an entry says nothing about
        // the card and is passed over.
        if (!entry.found) continue;
        delta.cards.push_back({std::move(entry.href), std::move(entry.etag), std::move(entry.addressData)});
      }
      return delta;
    }
  }
  // This restarts once at most, as the second call has an empty token and cannot enter here again.
  if (!syncToken.empty() && (reply.status == 403 || reply.status == 409 || reply.status == 400)) {
    // The token is no longer known: start again from nothing.
    return changesSince(collectionUrl, {}, withTexts);
  }
  // No sync-collection: every card's ETag, compared by the caller.
  std::string url = collectionUrl;
  // Reached with whatever status was not dealt with above, such as 405 from a server without this
  // report. No token is set on this path, and the texts are left out even when `withTexts` asks
  // for them, so the caller has to fetch them.
  Reply listing = m_impl->propfind(url, "1", propfindBody({"D:getetag", "D:resourcetype"}));
  Impl::requireMultistatus(listing, "the list of cards");
  RemoteDelta delta;
  delta.full = true;
  for (DavEntry& entry : readDavAnswer(std::move(listing.body)).entries) {
    if (!entry.found || entry.isCollection) continue;
    delta.cards.push_back({std::move(entry.href), std::move(entry.etag), std::nullopt});
  }
  return delta;
}

std::vector<RemoteCard> CardDavClient::fetchCards(const std::string& collectionUrl,
                                                  const std::vector<std::string>& hrefs) {
  std::vector<RemoteCard> cards;
  // An empty list of hrefs makes no request.
  for (std::size_t start = 0; start < hrefs.size(); start += kMultigetBatch) {
    RequestBody body("C:addressbook-multiget");
    pugi::xml_node prop = body.root.append_child("D:prop");
    prop.append_child("D:getetag");
    prop.append_child("C:address-data");
    const std::size_t end = std::min(hrefs.size(), start + kMultigetBatch);
    for (std::size_t i = start; i < end; ++i) body.root.append_child("D:href").text() = hrefs[i].c_str();
    Reply reply = m_impl->send("REPORT", collectionUrl, body.text(), {"Depth: 1"});
    Impl::requireMultistatus(reply, "the request for the cards");
    for (DavEntry& entry : readDavAnswer(std::move(reply.body)).entries) {
      // A card that went away in the meantime comes back without its text and is left out. The
      // result can therefore be shorter than `hrefs` and follows the server's order; match cards
      // by href, not by position.
      if (!entry.addressData) continue;
      cards.push_back({std::move(entry.href), std::move(entry.etag), std::move(entry.addressData)});
    }
  }
  return cards;
}

std::optional<RemoteCard> CardDavClient::fetchCard(const std::string& href) {
  // The account's address is the base because hrefs are normally paths from the root of the
  // server; one that leads to another server is refused by send.
  Reply reply = m_impl->send("GET", resolveUrl(m_impl->account.url, href), {}, {});
  // A missing card is an ordinary result here, not an error.
  if (reply.status == 404 || reply.status == 410) return std::nullopt;
  if (reply.status != 200) {
    throw SyncError(SyncErrorKind::Server,
                    "The server answered HTTP " + std::to_string(reply.status) + " to the request for a card.");
  }
  // The href is given back as it was passed in, not resolved, so that it still matches the
  // caller's own.
  return RemoteCard{href, reply.etag, std::move(reply.body)};
}

WriteResult CardDavClient::putCard(const std::string& href, const std::string& vcard, const std::string& etag) {
  // The server checks the condition and writes in one step, so a change made elsewhere since the
  // ETag was read is not overwritten. An empty ETag means that the card must not exist yet: using
  // it for an existing card ends in PreconditionFailed.
  const std::string condition = etag.empty() ? std::string("If-None-Match: *") : "If-Match: " + etag;
  Reply reply = m_impl->send("PUT", resolveUrl(m_impl->account.url, href), vcard, {condition});
  if (reply.status == 412) return {WriteOutcome::PreconditionFailed, {}};
  if (reply.status == 404 || reply.status == 410) return {WriteOutcome::Gone, {}};
  if (reply.status / 100 != 2) {
    throw SyncError(SyncErrorKind::Server,
                    "The server answered HTTP " + std::to_string(reply.status) + " to a changed card.");
  }
  // A server may leave the ETag out of its answer to a write; it is empty here then, and the
  // version now stored is not known.
  return {WriteOutcome::Done, reply.etag};
}

WriteResult CardDavClient::deleteCard(const std::string& href, const std::string& etag) {
  Reply reply = m_impl->send("DELETE", resolveUrl(m_impl->account.url, href), {}, {"If-Match: " + etag});
  if (reply.status == 412) return {WriteOutcome::PreconditionFailed, {}};
  // A card that was already gone is told apart from one removed by this call, and neither case
  // throws.
  if (reply.status == 404 || reply.status == 410) return {WriteOutcome::Gone, {}};
  if (reply.status / 100 != 2) {
    throw SyncError(SyncErrorKind::Server,
                    "The server answered HTTP " + std::to_string(reply.status) + " to a removed card.");
  }
  return {WriteOutcome::Done, {}};
}

// Gives a path, not a full address. `name` is appended as it stands, so it has to be fit for a URL
// already. Nothing exists on the server until putCard is called with the result.
std::string CardDavClient::newCardHref(const std::string& collectionUrl, const std::string& name) const {
  return withTrailingSlash(pathOf(collectionUrl)) + name;
}

}  // namespace tolvane
