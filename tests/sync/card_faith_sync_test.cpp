// Cards a phone put on a real server, synced here, edited here and synced
// back: the server keeps everything the edit did not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "radicale_server.h"
#include "store/store_fixture.h"
#include "sync/address_book_sync.h"
#include "sync/card_text.h"
#include "sync/sync_tables.h"
#include "vcard/vcard_test_helpers.h"

namespace tolvane {
namespace {

constexpr const char* kBook = "/anna/contacts/";

// The lines of a card, sorted.
std::vector<std::string> linesOf(const std::string& card) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < card.size()) {
    const std::size_t end = std::min(card.find("\r\n", start), card.size());
    lines.push_back(card.substr(start, end - start));
    start = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class CardFaithSyncTest : public test::StoreTest {
protected:
  void SetUp() override {
    test::StoreTest::SetUp();
    m_server = std::make_unique<test::RadicaleServer>(m_folder.path() / "radicale");
    m_phone = std::make_unique<test::Phone>(m_server->url(), m_server->caFile());
    m_phone->request("PROPFIND", "/", {}, {"Depth: 0"});  // the first login makes the user's home
    m_phone->makeAddressBook(kBook, "Contacts");
    m_request.account = {m_server->url(), "anna", "secret", {}, m_server->caFile()};
    m_request.unsurePairs = UnsurePairs::Merge;
  }

  std::optional<Contact> here(const std::string& name) {
    for (Contact& contact : store().allContacts()) {
      if (contact.name() == name) return contact;
    }
    return std::nullopt;
  }

  void editCommentsHere(const std::string& name, const std::string& comments) {
    std::optional<Contact> contact = here(name);
    ASSERT_TRUE(contact.has_value()) << name;
    ContactTexts texts = contact->texts();
    texts[static_cast<std::size_t>(ContactField::Comments)] = comments;
    std::vector<std::string> categories;
    for (const Category& category : contact->categories()) categories.push_back(category.name());
    (void)store().saveContact(EditMode::Update, contact->id(), texts, categories);
  }

  std::unique_ptr<test::RadicaleServer> m_server;
  std::unique_ptr<test::Phone> m_phone;
  SyncRequest m_request;
};

TEST_F(CardFaithSyncTest, AnEditOfTheCommentsChangesOnlyTheNoteOnTheServer) {
  struct Case {
    const char* fixture;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"fax_without_cell.vcf", "Paula"},
      {"edited_v40.vcf", "Maja"},
      {"edited_v30_labels.vcf", "Erik"},
  };
  for (const Case& c : cases) m_phone->putCard(std::string(kBook) + c.fixture, test::vcardFixture(c.fixture));
  (void)syncAddressBook(store(), m_request);
  ASSERT_EQ(store().allContacts().size(), cases.size());
  // A fax is no cellphone, here or on the server.
  EXPECT_EQ(here("Paula")->mobileTelephone(), "");
  EXPECT_EQ(here("Paula")->telephone(), "+1 555 0100");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = std::string(kBook) + c.fixture;
    const std::string before = m_phone->getCard(path);
    editCommentsHere(c.name, "Called in May");
    const SyncSummary summary = syncAddressBook(store(), m_request);
    EXPECT_EQ(summary.sent, 1) << syncSummaryText(summary);
    const std::string after = m_phone->getCard(path);

    // The server's card as it was, its NOTE the only line changed or added
    // (the server writes the properties in an order of its own).
    std::vector<std::string> expected = linesOf(before);
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const std::string& line) { return line.rfind("NOTE", 0) == 0; }),
                   expected.end());
    expected.push_back("NOTE:Called in May");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(linesOf(after), expected) << after;
    EXPECT_EQ(after.find("CELL:+1 555 0199"), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvane
