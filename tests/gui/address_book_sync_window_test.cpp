#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "build_settings.h"
#include "main_window_fixture.h"
#include "radicale_server.h"
#include "sync/address_book_sync.h"
#include "sync_peers.h"

namespace tolvane::test {
namespace {

constexpr const char* kCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:carl\r\nFN:Carl Ek\r\nN:Ek;Carl;;;\r\nEMAIL:carl@example.org\r\n"
    "BDAY:1990-05-01\r\nEND:VCARD\r\n";

class AddressBookSyncWindowTest : public MainWindowTest {
protected:
  void SetUp() override {
    m_server = std::make_unique<RadicaleServer>(m_dir.path() / "radicale", false);
    const Phone phone(m_server->url(), {});
    phone.request("PROPFIND", "/", {}, {"Depth: 0"});
    phone.makeAddressBook("/anna/contacts/", "Contacts");
    phone.putCard("/anna/contacts/carl.vcf", kCard);
    start();
    Settings& settings = session->settings();
    settings.carddavUrl = m_server->url();
    settings.carddavUser = "anna";
    settings.carddavPassword = "secret";
  }

  QString status() const { return find<QLabel>("syncStatusLabel")->text(); }

  std::unique_ptr<RadicaleServer> m_server;
};

// "Sync now" runs off the window thread, which stays free; the summary shows
// in the status area and the new contact in the list.
TEST_F(AddressBookSyncWindowTest, SyncNowShowsTheSummaryAndTheReceivedContacts) {
  addContact("Anna", "Berg", {"General"}, "anna@example.org");
  click("syncButton");
  EXPECT_FALSE(button("syncButton")->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(button("syncButton")->isEnabled(), 30000);
  EXPECT_EQ(status().toStdString(), "1 received, 1 sent, 0 conflicts");
  EXPECT_EQ(contactNames(), (std::vector<std::string>{"Anna", "Carl"}));
  EXPECT_TRUE(m_ui.messages.empty());
}

// A lock while the sync runs ends it at once; its results are dropped, so
// nothing arrives after the lock.
TEST_F(AddressBookSyncWindowTest, LockingStopsTheSyncWithNothingApplied) {
  click("syncButton");
  click("lockProgramButton");
  EXPECT_TRUE(locked());
  QTest::qWait(1000);
  EXPECT_EQ(status().toStdString(), "Sync stopped; the contacts here are as they were.");
  EXPECT_TRUE(m_ui.messages.empty());
}

// A lock while the batches of a first sync arrive keeps those applied, each
// whole, and drops the rest; the next sync goes on from there.
TEST_F(AddressBookSyncWindowTest, ALockKeepsTheBatchesAppliedAndTheNextSyncGoesOn) {
  constexpr int kCards = 1200;
  std::string book;
  for (int i = 0; i < kCards; ++i) {
    const std::string n = std::to_string(i);
    book += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-" + n + "\r\nFN:Person" + n + " Ek\r\nN:Ek;Person" + n +
            ";;;\r\nEND:VCARD\r\n";
  }
  const Phone phone(m_server->url(), {});
  ASSERT_EQ(phone.request("PUT", "/anna/many/", book, {"Content-Type: text/vcard"}).status / 100, 2);
  // Two batches pass, the third is never answered.
  const StallingProxy proxy(m_dir.path() / "proxy", m_server->port(), static_cast<int>(2 * kSyncBatchCards));
  auto useProxy = [&] {
    Settings& settings = session->settings();
    settings.carddavUrl = proxy.url();
    settings.carddavUser = "anna";
    settings.carddavPassword = "secret";
    settings.carddavAddressBook = "/anna/many/";
  };
  useProxy();
  click("syncButton");
  QTRY_VERIFY_WITH_TIMEOUT(status().contains("1,000 of 1,200 received"), 60000);
  EXPECT_EQ(store().allContacts().size(), 2 * kSyncBatchCards);
  click("lockProgramButton");
  EXPECT_TRUE(locked());
  EXPECT_EQ(status().toStdString(),
            "Sync stopped; the 1,000 contacts received so far are kept, and the next sync goes on from there.");

  typePassword(std::string(build::DefaultProgramPassword));
  click("activateButton");
  waitForUnlock();
  ASSERT_FALSE(locked());
  EXPECT_EQ(store().allContacts().size(), 2 * kSyncBatchCards);
  useProxy();
  click("syncButton");
  QTRY_VERIFY_WITH_TIMEOUT(button("syncButton")->isEnabled(), 60000);
  EXPECT_EQ(status().toStdString(), "200 received, 0 sent, 0 conflicts");
  EXPECT_EQ(store().allContacts().size(), static_cast<std::size_t>(kCards));
  EXPECT_TRUE(m_ui.messages.empty());
}

// A wrong password says why in the status area and changes nothing.
TEST_F(AddressBookSyncWindowTest, AFailedSyncSaysWhy) {
  session->settings().carddavPassword = "wrong";
  click("syncButton");
  QTRY_VERIFY_WITH_TIMEOUT(button("syncButton")->isEnabled(), 30000);
  EXPECT_NE(status().toStdString().find("refused the user name or password"), std::string::npos)
      << status().toStdString();
  EXPECT_TRUE(contactNames().empty());
}

}  // namespace
}  // namespace tolvane::test
