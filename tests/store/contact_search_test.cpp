/*
 * Checks the search for contacts on two levels: first one typed text against one stored text, then
 * whole searches through a store. A SearchPattern is built from the typed text and asked with
 * matches or, for phone numbers, matchesPhone. The store tests add four contacts, run each search
 * both as a listing and as full contacts, and expect the same ids in the same order from the two.
 */
#include "store/contact_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/contact_store.h"
#include "store/store_fixture.h"

namespace tolvane::test {
namespace {

TEST(SearchPattern, MatchesFoldedTextsAndPhoneNumbersByTheirDigits) {
  struct Case {
    const char* name;
    const char* typed;
    const char* stored;
    // Picks matchesPhone over matches, so that one pair can stand under both rules: "79460958" is
    // found in "+44 20 7946 0958" as a phone number, whose digits run 442079460958, but not as
    // plain text, where a space breaks them up.
    bool phone;
    bool found;
  };
  // The letter ø may be typed in two ways, so both "aero" and "oeyvind" must hit, while "joe" must
  // not find "John", which has no such letter. A typed "-" leaves no digits, and an empty run of
  // digits would be contained in any number, so it has to count as not found.
  const std::vector<Case> cases = {
      {"letters of their own", "lukasz", "Łukasz Nowak", false, true},
      {"Nordic", "oyvind", "ØYVIND", false, true},
      {"sharp s", "strasse", "Hauptstraße 5", false, true},
      {"ligatures", "aeroe", "Ærø", false, true},
      {"ø typed as o", "aero", "ÆRØ", false, true},
      {"ø typed as oe", "oeyvind", "Øyvind", false, true},
      {"oe is not o elsewhere", "joe", "John", false, false},
      {"typed with the letter", "Ærø", "aeroe", false, true},
      {"accents either side", "émilie", "EMILIE", false, true},
      {"not there", "anne", "Hannah", false, false},
      {"empty finds everything", "", "Anna", false, true},
      {"percent runs", "a%a", "Hannah", false, true},
      {"underscore takes one letter", "h_nn", "Hannah", false, true},
      {"underscore takes a whole letter beyond ASCII", "z_e", "Zoë", false, true},
      {"underscore needs a letter", "hannah_", "Hannah", false, false},
      {"percent and underscore", "a%_h", "Hannah", false, true},
      {"backtracking", "an%ah", "ananah", false, true},
      {"phone digits alone", "79460958", "+44 20 7946 0958", true, true},
      {"phone typed with spaces", "7946 0958", "+442079460958", true, true},
      {"phone typed with other marks", "(020) 7946-0958", "020 7946 0958", true, true},
      {"phone, other digits", "79460959", "+44 20 7946 0958", true, false},
      {"phone, letters still match", "ext", "+44 20 7946 0958 ext 12", true, true},
      {"digits of a text field stay literal", "79460958", "+44 20 7946 0958", false, false},
      {"phone, a text without digits finds no digits", "-", "0958", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchPattern pattern(c.typed);
    EXPECT_EQ(c.phone ? pattern.matchesPhone(c.stored) : pattern.matches(c.stored), c.found);
  }
}

TEST(SearchPattern, EveryPhoneFieldMatchesByDigits) {
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    // The cast needs the enumerators to run from 0 without gaps, as their use as an index into
    // ContactTexts does too.
    const auto field = static_cast<ContactField>(i);
    SCOPED_TRACE(std::string(contactColumnName(field)));
    EXPECT_EQ(isPhoneField(field), field == ContactField::Telephone || field == ContactField::MobileTelephone);
  }
}

// Contacts in two categories, one in both, one in none.
class ScopeTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Id 1 is the category General that a new store already holds, so only Work has to be added.
    const Category general("General", 1);
    const Category work("Work", store().addCategory("Work"));
    m_workId = work.id();
    m_lukasz = addContact("Łukasz", "+48 22 123 45 67", "Warszawa", {general});
    m_oyvind = addContact("Øyvind", "+47 22 00 11 22", "Oslo", {general, work});
    m_anna = addContact("Anna", "+44 20 7946 0958", "Oslo", {work});
    m_alone = addContact("Ærø Lukasz", "", "Ærøskøbing", {});
  }

  // Texts not set here stay empty, so a hit can come only from the name, the mobile number or the
  // city.
  std::int32_t addContact(const char* name, const char* mobile, const char* city, std::vector<Category> categories) {
    ContactTexts texts;
    texts[static_cast<std::size_t>(ContactField::Name)] = name;
    texts[static_cast<std::size_t>(ContactField::MobileTelephone)] = mobile;
    texts[static_cast<std::size_t>(ContactField::City)] = city;
    return store().addContact(texts, std::move(categories));
  }

  // Keeps the row order instead of sorting, since the order is part of what is tested.
  static std::vector<std::int32_t> ids(const ContactListing& listing) {
    std::vector<std::int32_t> found;
    for (std::size_t row = 0; row < listing.size(); ++row) found.push_back(listing.id(row));
    return found;
  }

  std::int32_t m_workId = 0;
  std::int32_t m_lukasz = 0, m_oyvind = 0, m_anna = 0, m_alone = 0;
};

TEST_F(ScopeTest, FindsEachContactOnceInTheOrderTheyWereAdded) {
  struct Case {
    const char* name;
    ContactSearch search;
    std::vector<std::int32_t> found;
  };
  // "22" occurs in the digits of Łukasz's number, 48221234567, and of Øyvind's, 4722001122. Øyvind
  // is in both categories and must still come only once.
  const std::vector<Case> cases = {
      {"all fields, all categories", {"oslo", std::nullopt, std::nullopt}, {m_oyvind, m_anna}},
      {"all fields, one category", {"oslo", std::nullopt, 1}, {m_oyvind}},
      {"one field, all categories", {"lukasz", ContactField::Name, std::nullopt}, {m_lukasz, m_alone}},
      {"one field elsewhere", {"oslo", ContactField::Name, std::nullopt}, {}},
      {"in two categories, listed once", {"22", std::nullopt, std::nullopt}, {m_lukasz, m_oyvind}},
      {"the mobile by its digits", {"79460958", std::nullopt, std::nullopt}, {m_anna}},
      {"the mobile chosen", {"2200 1122", ContactField::MobileTelephone, m_workId}, {m_oyvind}},
      {"another field's digits stay literal", {"2200", ContactField::City, std::nullopt}, {}},
      {"letters folded as typed", {"aeroskobing", std::nullopt, std::nullopt}, {m_alone}},
      {"everything with nothing typed", {"", std::nullopt, m_workId}, {m_oyvind, m_anna}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(store().searchContacts(c.search)), c.found);
    std::vector<std::int32_t> whole;
    for (const Contact& contact : store().findContacts(c.search)) whole.push_back(contact.id());
    EXPECT_EQ(whole, c.found);
  }
}

TEST_F(ScopeTest, TheListingCarriesTheAskedFields) {
  // Columns follow the order asked for here, so column 0 is the city and column 1 the name.
  const ContactListing listing =
      store().searchContacts({"oslo", std::nullopt, std::nullopt}, {ContactField::City, ContactField::Name});
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing.text(0, 0), "Oslo");
  EXPECT_EQ(listing.text(0, 1), "Øyvind");
  EXPECT_EQ(listing.text(1, 1), "Anna");
}

}  // namespace
}  // namespace tolvane::test
