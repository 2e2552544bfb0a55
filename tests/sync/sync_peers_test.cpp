/*
 * Tests address book sync against a real Radicale server when a first sync breaks off and when
 * another device changes the same cards. The first test puts a stalling proxy in between, ends the
 * sync in its third batch and checks that the next sync fetches just the remainder. The second
 * runs once for a phone that talks to the server directly and once for a folder that vdirsyncer
 * keeps in step, both behind the Device interface. The fixture holds the server, the phone and a
 * sync request that tests adjust before calling sync().
 */
#include "sync_peers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "messaging/peers.h"
#include "radicale_server.h"
#include "store/store_fixture.h"
#include "sync/address_book_sync.h"
#include "sync/sync_tables.h"

namespace tolvane {
namespace {

using test::FolderDevice;
using test::Phone;
using test::RadicaleServer;
using test::StallingProxy;

constexpr const char* kBook = "/anna/contacts/";

// The index of a field in the texts that a contact gives out and saveContact takes.
std::size_t at(ContactField field) { return static_cast<std::size_t>(field); }

// A phone's card, with what no field of ours holds: a second email, a
// birthday, a photo and a property of the phone's own.
std::string phoneCard(const std::string& uid, const std::string& name, const std::string& surname) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + " " + surname + "\r\nN:" + surname + ";" +
         name + ";;;\r\nEMAIL;TYPE=INTERNET:" + uid + "@example.org\r\nEMAIL;TYPE=INTERNET,WORK:" + uid +
         ".work@example.org\r\nBDAY:1990-05-01\r\n"
         "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBD\r\nX-PHONE-RINGTONE:Bells\r\nEND:VCARD\r\n";
}

// Radicale over plain HTTP on loopback, which the second device reaches too.
class SyncPeersTest : public test::StoreTest {
protected:
  // The order matters: the server's URL goes into the phone and the request, and the user's home
  // has to exist before an address book can be made in it.
  void SetUp() override {
    StoreTest::SetUp();
    m_server = std::make_unique<RadicaleServer>(m_peerFolder.path() / "radicale", false);
    m_phone = std::make_unique<Phone>(m_server->url(), std::string());
    m_phone->request("PROPFIND", "/", {}, {"Depth: 0"});  // the first login makes the user's home
    m_phone->makeAddressBook(kBook, "Contacts");
    m_request.account = {m_server->url(), "anna", "secret", kBook, {}};
    m_request.unsurePairs = UnsurePairs::Merge;
  }

  SyncSummary sync() { return syncAddressBook(store(), m_request); }
  // For use right after a complete sync: a count other than 0 means that the two sides still
  // differ or that the last sync recorded its work wrongly.
  SyncSummary quietSync() {
    const SyncSummary summary = sync();
    EXPECT_EQ(summary.received + summary.sent + summary.conflicts, 0) << syncSummaryText(summary);
    return summary;
  }

  // Compares the given name alone, so "Carl" finds the card of Carl Ek; the first match wins.
  std::optional<Contact> here(const std::string& name) {
    for (Contact& contact : store().allContacts()) {
      if (contact.name() == name) return contact;
    }
    return std::nullopt;
  }

  // Declared before the server, so it is destroyed after it and the server's collections keep
  // their folder while it runs.
  test::TempFolder m_peerFolder;
  std::unique_ptr<RadicaleServer> m_server;
  std::unique_ptr<Phone> m_phone;
  SyncRequest m_request;
};

// A first sync of many cards that ends on the way keeps the batches that had
// arrived, each whole, and the next sync asks only for the rest.
TEST_F(SyncPeersTest, AStoppedFirstSyncKeepsWholeBatchesAndTheNextGoesOnFromThere) {
  constexpr int kCards = 60;
  constexpr std::size_t kBatch = 10;
  std::string book;
  for (int i = 0; i < kCards; ++i) book += phoneCard("card-" + std::to_string(i), "Person" + std::to_string(i), "Ek");
  // One PUT of the whole address book makes every card.
  ASSERT_EQ(m_phone->request("PUT", kBook, book, {"Content-Type: text/vcard"}).status / 100, 2);

  // The server stops answering the request for the third batch.
  constexpr int kStallAfter = 2 * kBatch + kBatch / 2;
  std::atomic<bool> cancel{false};
  struct Case {
    const char* name;
    bool stopWhenStalled;  // as a lock or a close does; else the request times out
    SyncErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"stopped while the server stalls", true, SyncErrorKind::Cancelled},
      {"the server stops answering", false, SyncErrorKind::Offline},
  };
  // Both cases use the same 60 cards on the server. Contacts, synced cards and stored sync values
  // are all cleared here, or the second case would go on from the finished state of the first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)store().removeContacts([&] {
      std::vector<std::int32_t> ids;
      for (const Contact& contact : store().allContacts()) ids.push_back(contact.id());
      return ids;
    }());
    ensureSyncTables(database());
    removeAllSyncedCards(database());
    storeSyncValue(database(), kSyncCollectionValue, "");
    storeSyncValue(database(), kSyncTokenValue, "");
    cancel = false;

    // The limit is 25 cards: two batches of 10 pass, and the third would make 30, so that request
    // is the one left unanswered. The folder is named after the case to keep the proxies' files
    // apart.
    StallingProxy proxy(m_peerFolder.path() / c.name, m_server->port(), kStallAfter);
    m_request.account.url = proxy.url();
    m_request.batchCards = kBatch;
    m_request.cancel = &cancel;
    // A copy, so that the short timeout and this progress callback do not reach the follow-up
    // sync, which uses m_request.
    SyncRequest first = m_request;
    if (!c.stopWhenStalled) first.account.requestTimeout = std::chrono::seconds(10);
    std::vector<std::size_t> received;
    first.progress = [&](const SyncProgress& progress) {
      if (progress.phase == SyncPhase::Receiving) received.push_back(progress.done);
    };
    std::atomic<bool> ended{false};
    // syncAddressBook blocks this thread, so another one has to set cancel once the proxy has
    // stalled. In the timeout case the loop waits for ended alone and cancel stays false, which
    // leaves the timeout as the sole cause of the error.
    std::thread stopper([&] {
      while (!ended && !(c.stopWhenStalled && proxy.stalled()))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!ended) cancel = true;
    });
    try {
      syncAddressBook(store(), first);
      ADD_FAILURE() << "no error";
    } catch (const SyncError& error) {
      EXPECT_EQ(error.kind(), c.kind) << error.what();
    }
    // Has to come before the join: in the timeout case nothing else ends the stopper's loop.
    ended = true;
    stopper.join();
    EXPECT_TRUE(proxy.stalled());
    // Progress is told at the start and after each whole batch, so nothing of the third one shows.
    EXPECT_EQ(received, (std::vector<std::size_t>{0, kBatch, 2 * kBatch}));
    EXPECT_EQ(store().allContacts().size(), 2 * kBatch);
    EXPECT_EQ(readSyncedCards(database()).size(), 2 * kBatch);
    // The token has to wait until all cards are in. Stored now, it would make the next sync ask
    // only for later changes and miss the 40 cards that never came.
    EXPECT_EQ(readSyncValue(database(), kSyncTokenValue), "");

    cancel = false;
    std::vector<SyncProgress> again;
    m_request.progress = [&](const SyncProgress& progress) {
      if (progress.phase == SyncPhase::Receiving) again.push_back(progress);
    };
    // Goes through the same proxy, which forwards again after the one report it left unanswered.
    const SyncSummary rest = sync();
    // The callback refers to a vector that lives for this pass only, and m_request outlives it.
    m_request.progress = nullptr;
    ASSERT_FALSE(again.empty());
    // 60 - 20 = 40: the batches that were kept are not asked for again.
    EXPECT_EQ(again.front().total, kCards - 2 * kBatch);
    EXPECT_EQ(rest.received, kCards - static_cast<int>(2 * kBatch)) << syncSummaryText(rest);
    EXPECT_EQ(rest.sent, 0);
    EXPECT_EQ(store().allContacts().size(), static_cast<std::size_t>(kCards));
    EXPECT_EQ(readSyncedCards(database()).size(), static_cast<std::size_t>(kCards));
    EXPECT_NE(readSyncValue(database(), kSyncTokenValue), "");
    EXPECT_EQ(m_phone->cardPaths(kBook).size(), static_cast<std::size_t>(kCards));
    quietSync();
  }
}

// The other device changes the server's side: a phone talking to the server
// itself, or a folder of cards that vdirsyncer keeps in step with it.
class Device {
public:
  virtual ~Device() = default;
  virtual void putCard(const std::string& uid, const std::string& text) = 0;
  virtual void removeCard(const std::string& uid) = 0;
  virtual std::optional<std::string> card(const std::string& uid) = 0;
  // Brings the device and the server in step.
  virtual void settle() {}
};

// Its requests change the server at once, so settle() can stay empty.
class PhoneDevice final : public Device {
public:
  explicit PhoneDevice(const Phone& phone) : m_phone(phone) {}
  void putCard(const std::string& uid, const std::string& text) override { m_phone.putCard(path(uid), text); }
  void removeCard(const std::string& uid) override { m_phone.deleteCard(path(uid)); }
  // Reads each card in the book instead of asking for the UID's own path, so a card that returned
  // under another file name is still found. The line end in the search keeps a longer UID with the
  // same beginning from matching.
  std::optional<std::string> card(const std::string& uid) override {
    for (const std::string& href : m_phone.cardPaths(kBook)) {
      std::string text = m_phone.getCard(href);
      if (text.find("UID:" + uid + "\r\n") != std::string::npos) return text;
    }
    return std::nullopt;
  }

private:
  static std::string path(const std::string& uid) { return std::string(kBook) + uid + ".vcf"; }
  // Not owned; the fixture's phone outlives the device, since members of the derived fixture are
  // destroyed first.
  const Phone& m_phone;
};

// Edits stay in the folder, and changes on the server stay unseen, until settle() runs vdirsyncer.
class VdirsyncerDevice final : public Device {
public:
  VdirsyncerDevice(const std::filesystem::path& folder, const std::string& collectionUrl)
      : m_folder(folder, collectionUrl) {}
  void putCard(const std::string& uid, const std::string& text) override { m_folder.putCard(uid, text); }
  void removeCard(const std::string& uid) override { m_folder.removeCard(uid); }
  std::optional<std::string> card(const std::string& uid) override { return m_folder.card(uid); }
  void settle() override { m_folder.sync(); }

private:
  FolderDevice m_folder;
};

enum class DeviceKind { Phone, Folder };

class SecondDeviceTest : public SyncPeersTest, public ::testing::WithParamInterface<DeviceKind> {
protected:
  void SetUp() override {
    if (GetParam() == DeviceKind::Folder && !FolderDevice::available()) {
      // The skip returns from SetUp before a server is started, and the test body does not run.
      GTEST_SKIP() << "vdirsyncer is not installed (scripts/setup.sh installs it): no folder device to sync with";
    }
    SyncPeersTest::SetUp();
    if (GetParam() == DeviceKind::Phone) {
      m_device = std::make_unique<PhoneDevice>(*m_phone);
    } else {
      m_device = std::make_unique<VdirsyncerDevice>(m_peerFolder.path() / "device", m_server->url() + kBook);
    }
  }

  // Starts from the contact's own texts and category names, so the save carries the other fields
  // unchanged. A failed ASSERT leaves this helper only; the calling test goes on.
  void editHere(const std::string& name, ContactField field, const std::string& value) {
    std::optional<Contact> contact = here(name);
    ASSERT_TRUE(contact.has_value()) << name;
    ContactTexts texts = contact->texts();
    texts[at(field)] = value;
    std::vector<std::string> categories;
    for (const Category& category : contact->categories()) categories.push_back(category.name());
    (void)store().saveContact(EditMode::Update, contact->id(), texts, categories);
  }

  std::unique_ptr<Device> m_device;
};

// Removed on the device while edited here: the card the device had goes back
// with the edit, under its own UID, with all that no field here holds.
TEST_P(SecondDeviceTest, RemovedThereWhileEditedHereGoesBackAsTheCardItWas) {
  m_device->putCard("anna", phoneCard("anna", "Anna", "Berg"));
  m_device->putCard("carl", phoneCard("carl", "Carl", "Ek"));
  m_device->settle();
  ASSERT_EQ(sync().received, 2);

  // No sync runs here between the removal and the edit, so the next one meets both at once.
  m_device->removeCard("carl");
  m_device->settle();
  editHere("Carl", ContactField::City, "Umeå");
  const SyncSummary summary = sync();
  // The edit wins over the removal and counts as a card sent, not as a conflict.
  EXPECT_EQ(summary.sent, 1) << syncSummaryText(summary);
  EXPECT_EQ(summary.conflicts, 0);
  EXPECT_EQ(m_phone->cardPaths(kBook).size(), 2U);

  // The folder device sees the returned card only after another run of its own.
  m_device->settle();
  const std::optional<std::string> card = m_device->card("carl");
  ASSERT_TRUE(card.has_value()) << "Carl is not on the device again";
  for (const char* kept :
       {"Umeå", "carl@example.org", "carl.work@example.org", "BDAY", "PHOTO", "X-PHONE-RINGTONE:Bells"}) {
    EXPECT_NE(card->find(kept), std::string::npos) << kept << " missing from\n" << *card;
  }
  ASSERT_TRUE(here("Carl").has_value());
  EXPECT_EQ(here("Carl")->city(), "Umeå");
  EXPECT_EQ(store().allContacts().size(), 2U);
  quietSync();
}

// The last argument names the runs, so a failure is listed under /Phone or /Vdirsyncer instead of
// /0 or /1.
INSTANTIATE_TEST_SUITE_P(Devices, SecondDeviceTest, ::testing::Values(DeviceKind::Phone, DeviceKind::Folder),
                         [](const auto& device) { return device.param == DeviceKind::Phone ? "Phone" : "Vdirsyncer"; });

}  // namespace
}  // namespace tolvane
