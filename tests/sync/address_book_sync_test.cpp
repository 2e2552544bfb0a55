/*
 * Runs the address book sync between a real store and a Radicale server, with a second client, the
 * phone, changing cards on the server side. A test arranges contacts here and cards there, calls
 * `sync()`, then compares both sides, the counts in the summary and the stored records that link a
 * contact to its card. The main tests run against a server with sync tokens and one without, as
 * both ways must give the same result. The failure tests check that a sync that breaks off leaves
 * nothing half done, and one more covers finding and choosing among several address books.
 */
#include "sync/address_book_sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "messaging/peers.h"
#include "radicale_server.h"
#include "store/store_fixture.h"
#include "sync/card_text.h"

namespace tolvane {
namespace {

using test::Phone;
using test::RadicaleServer;
using test::TokenlessProxy;

// Ends in a slash, so a card's file name can be appended directly.
constexpr const char* kBook = "/anna/contacts/";

std::size_t at(ContactField field) { return static_cast<std::size_t>(field); }

ContactTexts person(const std::string& name, const std::string& surname, const std::string& email,
                    const std::string& cell = {}) {
  ContactTexts texts;
  texts[at(ContactField::Name)] = name;
  texts[at(ContactField::Surname)] = surname;
  texts[at(ContactField::Email)] = email;
  texts[at(ContactField::MobileTelephone)] = cell;
  return texts;
}

// A phone's card, with what no field of ours holds.
std::string phoneCard(const std::string& uid, const std::string& name, const std::string& surname,
                      const std::string& email, const std::string& more = {}) {
  // FN has the given name first, while N has the surname first. The second email, the birthday,
  // the photo and the ringtone are there to be lost if a sync rewrites the card from our fields
  // alone. `more` goes in before the end line, so each line in it must bring its own line break.
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + " " + surname + "\r\nN:" + surname + ";" +
         name + ";;;\r\nEMAIL;TYPE=INTERNET:" + email + "\r\nEMAIL;TYPE=INTERNET,WORK:" + uid +
         ".work@example.org\r\nBDAY:1990-05-01\r\n"
         "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBD\r\nX-PHONE-RINGTONE:Bells\r\n" +
         more + "END:VCARD\r\n";
}

// How the server is reached: Radicale over TLS with its sync tokens, or a
// server without sync tokens (plain HTTP on loopback through a proxy that
// refuses the report).
enum class ServerKind { WithTokens, WithoutTokens };

// Adds a server, a phone and a sync request to the store fixture. Nothing runs until `startServer`
// is called, which lets each derived class choose the kind of server.
class SyncFixture : public test::StoreTest {
protected:
  void startServer(ServerKind kind) {
    m_server = std::make_unique<RadicaleServer>(m_peerFolder.path() / "radicale", kind == ServerKind::WithTokens);
    std::string url = m_server->url();
    if (kind == ServerKind::WithoutTokens) {
      // Only the sync goes through the proxy. The phone below talks to the server directly in both
      // kinds, so its changes and checks do not depend on what the proxy refuses.
      m_proxy = std::make_unique<TokenlessProxy>(m_peerFolder.path(), m_server->port());
      url = m_proxy->url();
    }
    m_phone = std::make_unique<Phone>(m_server->url(), m_server->caFile());
    m_phone->request("PROPFIND", "/", {}, {"Depth: 0"});  // the first login makes the user's home
    m_phone->makeAddressBook(kBook, "Contacts");
    m_request.account = {url, "anna", "secret", {}, m_server->caFile()};
    // Merging is the default here, so a test that wants unsure pairs reported or kept apart
    // changes the request before it syncs.
    m_request.unsurePairs = UnsurePairs::Merge;
  }

  // Uses the request as it stands at the moment of the call, so changes a test makes between two
  // syncs take effect on the next one.
  SyncSummary sync() { return syncAddressBook(store(), m_request); }

  std::int32_t addHere(const ContactTexts& texts, const std::vector<std::string>& categories = {"General"}) {
    for (const std::string& name : categories) {
      // Categories that do not exist yet are made first, because the contact is saved with
      // category names, not with ids.
      if (!store().categoryExists(name)) store().addCategory(name);
    }
    return store().saveContact(EditMode::Create, 0, texts, categories).id;
  }

  // After a conflict two contacts share a name, and only the conflict category tells them apart.
  // By default the copy is passed over; with `conflictCopy` set, only the copy is found.
  std::optional<Contact> here(const std::string& name, bool conflictCopy = false) {
    for (Contact& contact : store().allContacts()) {
      const auto& categories = contact.categories();
      const bool copy = std::any_of(categories.begin(), categories.end(),
                                    [](const Category& c) { return c.name() == kConflictCategoryName; });
      if (contact.name() == name && copy == conflictCopy) return contact;
    }
    return std::nullopt;
  }

  void editHere(const std::string& name, ContactField field, const std::string& value) {
    std::optional<Contact> contact = here(name);
    // A failure here leaves this helper but not the test that called it, so the test goes on with
    // the contact unchanged.
    ASSERT_TRUE(contact.has_value()) << name;
    // The update saves all texts and categories together, so the current ones are read first and a
    // single field is replaced.
    ContactTexts texts = contact->texts();
    texts[at(field)] = value;
    std::vector<std::string> categories;
    for (const Category& category : contact->categories()) categories.push_back(category.name());
    (void)store().saveContact(EditMode::Update, contact->id(), texts, categories);
  }

  std::string there(const std::string& file) { return m_phone->getCard(std::string(kBook) + file); }
  bool isThere(const std::string& file) { return m_phone->request("GET", std::string(kBook) + file).status == 200; }
  std::size_t cardsThere() { return m_phone->cardPaths(kBook).size(); }
  // The card of the contact called `name`, by its record.
  std::string cardOf(const std::string& name) {
    std::optional<Contact> contact = here(name);
    if (!contact) return {};
    // Goes through the link records, since a card sent from here has a file name the test does not
    // know. A contact without a record gives an empty text, which makes a search for its content
    // fail.
    for (const SyncedCard& card : readSyncedCards(database())) {
      if (card.contactId == contact->id()) return m_phone->getCard(card.href);
    }
    return {};
  }

  // Declared first, so it is destroyed last: the phone, the proxy and the server are gone before
  // the folder they were given is removed. It is also apart from the store's working folder.
  test::TempFolder m_peerFolder;
  std::unique_ptr<RadicaleServer> m_server;
  std::unique_ptr<TokenlessProxy> m_proxy;
  std::unique_ptr<Phone> m_phone;
  SyncRequest m_request;
};

class AddressBookSyncTest : public SyncFixture, public ::testing::WithParamInterface<ServerKind> {
protected:
  void SetUp() override {
    SyncFixture::SetUp();
    startServer(GetParam());
  }
};

// A first sync meets a contact here and a card there that share an email but
// differ otherwise: it asks, and that pair waits for the answer; a card that
// may be no one here arrives at once, and nothing is sent.
TEST_P(AddressBookSyncTest, FirstSyncAsksOnceAboutUnsurePairsThenMergesBothWays) {
  ContactTexts anna = person("Anna", "Berg", "anna@example.org", "+46 70 111 11 11");
  addHere(anna);
  addHere(person("Bob", "Dahl", "bob@example.org"), {"General", "Friends"});
  m_phone->putCard(std::string(kBook) + "anna.vcf", phoneCard("anna", "Anna", "Berg", "anna@example.org"));
  m_phone->putCard(std::string(kBook) + "carl.vcf",
                   phoneCard("carl", "Carl", "Ek", "carl@example.org", "CATEGORIES:Climbing\r\n"));

  m_request.unsurePairs = UnsurePairs::Ask;
  const SyncSummary asked = sync();
  ASSERT_EQ(asked.unsure.size(), 1U);
  // The one pair asked about is named by both its sides, the contact's full name and the card's
  // path.
  EXPECT_EQ(asked.unsure[0].localName, "Anna Berg");
  EXPECT_EQ(asked.unsure[0].href, std::string(kBook) + "anna.vcf");
  EXPECT_EQ(store().allContacts().size(), 3U);  // Carl
  EXPECT_EQ(cardsThere(), 2U);
  // The only record is Carl's. Anna waits for the answer, and Bob has not been sent yet either.
  EXPECT_EQ(readSyncedCards(database()).size(), 1U);

  m_request.unsurePairs = UnsurePairs::Merge;
  const SyncSummary merged = sync();
  EXPECT_EQ(merged.conflicts, 0);
  EXPECT_EQ(merged.sent, 2);  // Bob, and Anna's cellphone
  // Still three, as Anna's card was joined with the contact already here. The server's three are
  // Anna, Carl and the new card for Bob.
  EXPECT_EQ(store().allContacts().size(), 3U);
  EXPECT_EQ(cardsThere(), 3U);
  ASSERT_TRUE(here("Carl").has_value());
  EXPECT_EQ(here("Carl")->email(), "carl@example.org");
  EXPECT_EQ(here("Carl")->categories().size(), 2U);  // General and Climbing
  const std::string annaThere = there("anna.vcf");
  EXPECT_NE(annaThere.find("+46 70 111 11 11"), std::string::npos) << annaThere;
  // The birthday is known only to the phone, so finding it shows that the cellphone number was
  // added to the phone's card and did not replace the card.
  EXPECT_NE(annaThere.find("BDAY"), std::string::npos) << annaThere;
  EXPECT_NE(cardOf("Bob").find("CATEGORIES:Friends"), std::string::npos) << cardOf("Bob");

  // Nothing changed since: nothing travels.
  const SyncSummary again = sync();
  EXPECT_EQ(again.received + again.sent + again.conflicts, 0) << syncSummaryText(again);
}

TEST_P(AddressBookSyncTest, KeptApartUnsurePairsBecomeTwoOnEachSide) {
  addHere(person("Anna", "Berg", "anna@example.org", "+46 70 111 11 11"));
  m_phone->putCard(std::string(kBook) + "anna.vcf", phoneCard("anna", "Anna", "Berg", "anna@example.org"));
  m_request.unsurePairs = UnsurePairs::KeepApart;
  sync();
  // The contact here and the one received make two, and on the server the phone's card and the one
  // sent make two.
  EXPECT_EQ(store().allContacts().size(), 2U);
  EXPECT_EQ(cardsThere(), 2U);
}

// Each kind of change on each side, after a first sync of Anna (here) and
// Carl (there), reaches the other side by the next sync.
TEST_P(AddressBookSyncTest, IncrementalSyncCarriesEachKindOfChange) {
  // `received` and `sent` are the counts that the single sync after `change` must report. A change
  // made there counts as received and one made here as sent, and removals count like the others.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<void()> check;
    int received;
    int sent;
  };
  const std::string carl = std::string(kBook) + "carl.vcf";
  // The functions refer to the fixture and to `carl` and run later, in the loop below. The
  // look-ups in them therefore see the state at that time, not the state when the table is built.
  const std::vector<Case> cases = {
      {"added there",
       [&] {
         m_phone->putCard(std::string(kBook) + "dana.vcf", phoneCard("dana", "Dana", "Falk", "dana@example.org"));
       },
       [&] { EXPECT_TRUE(here("Dana").has_value()); }, 1, 0},
      {"changed there", [&] { m_phone->putCard(carl, phoneCard("carl", "Carl", "Ek", "carl@ek.example")); },
       [&] { EXPECT_EQ(here("Carl")->email(), "carl@ek.example"); }, 1, 0},
      {"removed there", [&] { m_phone->deleteCard(carl); }, [&] { EXPECT_FALSE(here("Carl").has_value()); }, 1, 0},
      {"added here", [&] { addHere(person("Eve", "Gran", "eve@example.org")); },
       [&] { EXPECT_NE(cardOf("Eve").find("eve@example.org"), std::string::npos); }, 0, 1},
      {"changed here", [&] { editHere("Carl", ContactField::City, "Umeå"); },
       [&] {
         const std::string card = cardOf("Carl");
         // The edit, and everything the phone keeps that no field holds.
         for (const char* kept :
              {"Umeå", "carl.work@example.org", "BDAY", "PHOTO", "X-PHONE-RINGTONE:Bells", "UID:carl"}) {
           EXPECT_NE(card.find(kept), std::string::npos) << kept << " missing from\n" << card;
         }
       },
       0, 1},
      {"removed here", [&] { EXPECT_TRUE(store().removeContact(here("Anna")->id())); },
       [&] { EXPECT_EQ(cardsThere(), 1U); }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh start: both sides empty, then Anna here and Carl there.
    for (const std::string& path : m_phone->cardPaths(kBook)) m_phone->deleteCard(path);
    (void)store().removeContacts([&] {
      // The ids are collected before the removal starts, so the list of contacts is not walked
      // while contacts are being removed.
      std::vector<std::int32_t> ids;
      for (const Contact& contact : store().allContacts()) ids.push_back(contact.id());
      return ids;
    }());
    // Settles the removals on both sides, so that links left from the case before are not mixed up
    // with the new Anna and Carl, who have the same names and the same path.
    sync();
    addHere(person("Anna", "Berg", "anna@example.org"));
    m_phone->putCard(carl, phoneCard("carl", "Carl", "Ek", "carl@example.org"));
    // Anna goes up and Carl comes down, which gives the two on each side that every case starts
    // from.
    sync();
    ASSERT_EQ(cardsThere(), 2U);
    ASSERT_EQ(store().allContacts().size(), 2U);

    c.change();
    const SyncSummary summary = sync();
    EXPECT_EQ(summary.received, c.received) << syncSummaryText(summary);
    EXPECT_EQ(summary.sent, c.sent) << syncSummaryText(summary);
    EXPECT_EQ(summary.conflicts, 0);
    c.check();
    // A second sync must find nothing to do. If the change had not been recorded, it would travel
    // again or come back from the other side.
    const SyncSummary quiet = sync();
    EXPECT_EQ(quiet.received + quiet.sent + quiet.conflicts, 0) << syncSummaryText(quiet);
  }
}

// Both sides changed Carl: nothing is overwritten. The server's version stays
// here as a conflict copy; this side's goes to the server with the phone's
// other properties.
TEST_P(AddressBookSyncTest, BothSidesChangedKeepsAConflictCopy) {
  const std::string carl = std::string(kBook) + "carl.vcf";
  m_phone->putCard(carl, phoneCard("carl", "Carl", "Ek", "carl@example.org"));
  // Links the card and the contact, so the two edits below are both seen as changes to a version
  // that the sides had in common.
  sync();
  m_phone->putCard(carl, phoneCard("carl", "Carl", "Ek", "carl@phone.example", "NOTE:from the phone\r\n"));
  editHere("Carl", ContactField::City, "Umeå");

  const SyncSummary summary = sync();
  EXPECT_EQ(summary.conflicts, 1);
  ASSERT_TRUE(here("Carl").has_value());
  EXPECT_EQ(here("Carl")->city(), "Umeå");
  // The email stays the old one: the server's new address is not mixed into this contact but is
  // found in the copy.
  EXPECT_EQ(here("Carl")->email(), "carl@example.org");
  ASSERT_TRUE(here("Carl", true).has_value());
  EXPECT_EQ(here("Carl", true)->email(), "carl@phone.example");
  EXPECT_EQ(here("Carl", true)->comments(), "from the phone");
  const std::string card = there("carl.vcf");
  EXPECT_NE(card.find("Umeå"), std::string::npos) << card;
  EXPECT_NE(card.find("BDAY"), std::string::npos) << card;
  EXPECT_EQ(cardsThere(), 1U);  // the copy stays here

  const SyncSummary quiet = sync();
  EXPECT_EQ(quiet.received + quiet.sent + quiet.conflicts, 0) << syncSummaryText(quiet);
}

// The phone changes the card between the listing and the sending: the server
// answers 412, which is a conflict, never an overwrite.
TEST_P(AddressBookSyncTest, APreconditionFailedIsAConflict) {
  const std::string carl = std::string(kBook) + "carl.vcf";
  m_phone->putCard(carl, phoneCard("carl", "Carl", "Ek", "carl@example.org"));
  sync();
  editHere("Carl", ContactField::City, "Umeå");
  bool changed = false;
  m_request.progress = [&](const SyncProgress& progress) {
    // Cards have been listed by the time sending starts, so the version that the sync knows is out
    // of date from here on. The flag keeps later progress reports from changing the card again.
    if (progress.phase == SyncPhase::Sending && !changed) {
      changed = true;
      m_phone->putCard(carl, phoneCard("carl", "Carl", "Ek", "carl@meanwhile.example"));
    }
  };
  const SyncSummary summary = sync();
  // Without this the test could pass even if the change in between had never happened.
  EXPECT_TRUE(changed);
  EXPECT_EQ(summary.conflicts, 1);
  ASSERT_TRUE(here("Carl", true).has_value());
  EXPECT_EQ(here("Carl", true)->email(), "carl@meanwhile.example");
  // The edit made here still reaches the server, after the phone's version has been kept as the
  // copy.
  EXPECT_NE(there("carl.vcf").find("Umeå"), std::string::npos);
}

// A removal on one side while the other changed the contact keeps the changed one.
TEST_P(AddressBookSyncTest, RemovedOnOneSideChangedOnTheOtherKeepsTheChanged) {
  const std::string carl = std::string(kBook) + "carl.vcf";
  struct Case {
    const char* name;
    bool removedHere;
  };
  // The kept side differs: in the first case the server's new email must come back here, in the
  // second the new city must go back to the server.
  for (const Case& c : {Case{"removed here, changed there", true}, Case{"removed there, changed here", false}}) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : m_phone->cardPaths(kBook)) m_phone->deleteCard(path);
    if (std::optional<Contact> old = here("Carl")) (void)store().removeContact(old->id());
    // As both cases use the same path, this sync clears what the one before left, so that Carl is
    // new again on the next line.
    sync();
    m_phone->putCard(carl, phoneCard("carl", "Carl", "Ek", "carl@example.org"));
    sync();
    if (c.removedHere) {
      ASSERT_TRUE(store().removeContact(here("Carl")->id()));
      m_phone->putCard(carl, phoneCard("carl", "Carl", "Ek", "carl@phone.example"));
    } else {
      m_phone->deleteCard(carl);
      editHere("Carl", ContactField::City, "Umeå");
    }
    const SyncSummary summary = sync();
    // One side has no version left to lose, so keeping the other needs no copy and is not counted
    // as a conflict.
    EXPECT_EQ(summary.conflicts, 0);
    ASSERT_TRUE(here("Carl").has_value());
    // One card exactly: the survivor must be neither removed from the server nor sent a second
    // time under another name.
    ASSERT_EQ(cardsThere(), 1U);
    if (c.removedHere) {
      EXPECT_EQ(here("Carl")->email(), "carl@phone.example");
    } else {
      EXPECT_NE(cardOf("Carl").find("Umeå"), std::string::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, AddressBookSyncTest,
                         ::testing::Values(ServerKind::WithTokens, ServerKind::WithoutTokens), [](const auto& server) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names. They replace the plain index in the test's name.
                           return server.param == ServerKind::WithTokens ? "WithSyncTokens" : "WithoutSyncTokens";
                         });

class SyncFailureTest : public SyncFixture {
protected:
  void SetUp() override {
    SyncFixture::SetUp();
    // Uses the server with tokens, because the tests below check that no token is stored after a
    // failure.
    startServer(ServerKind::WithTokens);
  }
};

// Every failure says why, and leaves both sides as they were.
TEST_F(SyncFailureTest, FailuresChangeNothing) {
  // Each side holds one entry that the other lacks, so a sync that got partly through would raise
  // one of the counts checked below from 1 to 2.
  addHere(person("Anna", "Berg", "anna@example.org"));
  m_phone->putCard(std::string(kBook) + "carl.vcf", phoneCard("carl", "Carl", "Ek", "carl@example.org"));
  std::atomic<bool> cancel{false};
  struct Case {
    const char* name;
    std::function<void(SyncRequest&)> arrange;
    SyncErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"wrong password", [](SyncRequest& r) { r.account.password = "wrong"; }, SyncErrorKind::Unauthorized},
      {"untrusted certificate", [](SyncRequest& r) { r.account.caFile.clear(); }, SyncErrorKind::Certificate},
      {"no such address book", [](SyncRequest& r) { r.account.addressBook = "Work"; }, SyncErrorKind::NotFound},
      {"plain HTTP to another computer", [](SyncRequest& r) { r.account.url = "http://dav.example.org/"; },
       SyncErrorKind::Insecure},
      {"nothing listening", [&](SyncRequest& r) { r.account.url = "https://127.0.0.1:1/"; }, SyncErrorKind::Offline},
      {"stopped",
       [&](SyncRequest& r) {
         // The flag is set before the sync starts and is never reset. This does no harm to other
         // cases, as only this request points to it.
         r.cancel = &cancel;
         cancel = true;
       },
       SyncErrorKind::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils its own copy, so a wrong password or address does not carry over to the
    // next case.
    SyncRequest request = m_request;
    c.arrange(request);
    try {
      syncAddressBook(store(), request);
      // Reached only when the sync did not throw, which is itself a failure of the case.
      ADD_FAILURE() << "no error";
    } catch (const SyncError& error) {
      EXPECT_EQ(error.kind(), c.kind) << error.what();
      // The text is the account's password, which must not turn up in a message that a user may
      // see or pass on.
      EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
    }
    EXPECT_EQ(store().allContacts().size(), 1U);
    EXPECT_EQ(cardsThere(), 1U);
    EXPECT_TRUE(readSyncedCards(database()).empty());
    // With no records and no token stored, the next sync still starts as a first one.
    EXPECT_EQ(readSyncValue(database(), kSyncTokenValue), "");
  }
}

// The server goes away while cards are being sent: only the card received
// before is kept, no token is stored; the next sync pairs what did arrive
// instead of sending it twice.
TEST_F(SyncFailureTest, ServerGoneMidSyncLeavesNothingHalfApplied) {
  for (int i = 0; i < 5; ++i) addHere(person("Person" + std::to_string(i), "Test", std::to_string(i) + "@example.org"));
  m_phone->putCard(std::string(kBook) + "carl.vcf", phoneCard("carl", "Carl", "Ek", "carl@example.org"));
  m_request.progress = [&](const SyncProgress& progress) {
    // Stops the server when sending has begun but is not finished, so some cards can be on the
    // server while this side has kept no record of them.
    if (progress.phase == SyncPhase::Sending && progress.done == 3) m_server->stop();
  };
  try {
    sync();
    ADD_FAILURE() << "no error";
  } catch (const SyncError& error) {
    EXPECT_EQ(error.kind(), SyncErrorKind::Offline) << error.what();
  }
  EXPECT_EQ(store().allContacts().size(), 6U);  // Carl came in his batch
  // Only Carl's record is kept. The people whose cards were already sent have none, so the next
  // sync has to recognise their cards by content.
  EXPECT_EQ(readSyncedCards(database()).size(), 1U);
  EXPECT_EQ(readSyncValue(database(), kSyncTokenValue), "");

  m_server->start();
  // Without this the callback could stop the server again in the middle of the second sync.
  m_request.progress = nullptr;
  const SyncSummary summary = sync();
  EXPECT_EQ(summary.conflicts, 0);
  EXPECT_EQ(store().allContacts().size(), 6U);
  // Five people and Carl make six. A card sent again, instead of being paired with the one already
  // there, would raise this count.
  EXPECT_EQ(cardsThere(), 6U);
  EXPECT_EQ(readSyncedCards(database()).size(), 6U);
}

TEST_F(SyncFailureTest, DiscoveryListsTheAddressBooks) {
  m_phone->makeAddressBook("/anna/work/", "Work");
  CardDavClient client(m_request.account);
  std::vector<AddressBookInfo> books = client.discoverAddressBooks();
  // Sorting by path makes the checks independent of the order in which the server lists the books:
  // "/anna/contacts/" comes before "/anna/work/".
  std::sort(books.begin(), books.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  ASSERT_EQ(books.size(), 2U);
  EXPECT_EQ(books[0].path, kBook);
  EXPECT_EQ(books[0].displayName, "Contacts");
  EXPECT_EQ(books[1].displayName, "Work");

  // The book is chosen by the name shown to the user, not by its path. The contact must then
  // arrive in that book alone, and the other one stays empty.
  m_request.account.addressBook = "Work";
  addHere(person("Anna", "Berg", "anna@example.org"));
  sync();
  EXPECT_EQ(cardsThere(), 0U);
  EXPECT_EQ(m_phone->cardPaths("/anna/work/").size(), 1U);
}

}  // namespace
}  // namespace tolvane
