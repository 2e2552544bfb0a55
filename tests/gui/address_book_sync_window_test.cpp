#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "main_window_fixture.h"
#include "radicale_server.h"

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
