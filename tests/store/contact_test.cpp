/*
 * Checks how a store writes, replaces, removes, searches and lists contacts together with their
 * links to categories. The fixtures fill a store through its own methods, and the tests then
 * compare what the store reads back with raw rows fetched by selectAll, so that a wrong write
 * cannot hide behind a matching wrong read. Failures half-way are provoked with temporary triggers
 * that abort one chosen statement, after which the earlier state must be back. The listing tests
 * hold the bulk reads against reads of single contacts, and the last test expects the reads to
 * throw once the connection is closed.
 */
#include "store/contact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "store/contact_listing.h"
#include "store/database.h"
#include "store/store_fixture.h"

namespace tolvane::test {
namespace {

// Stands for the row with id 1 that a new store already has, so tests can link to it without
// adding it first.
const Category kGeneral("General", 1);

// Sorts so that tests about which contacts are found do not depend on the row order. The
// comparison goes by bytes: digits come before capitals, which is why "100% Joe" leads the
// expected lists.
std::vector<std::string> sortedNames(const std::vector<Contact>& contacts) {
  std::vector<std::string> names;
  for (const auto& contact : contacts) names.push_back(contact.name());
  std::sort(names.begin(), names.end());
  return names;
}

using ContactTest = StoreTest;

TEST_F(ContactTest, EveryTextComesBackWhole) {
  // The texts stand in field order and mix quotes, line breaks and letters of several bytes, which
  // would suffer from pasted SQL or from a wrong count of lengths.
  ContactTexts texts = {"Zoë",         "O'Connor-Łukasiewicz",
                        "\"Zed\"",     "+44 20 7946 0958",
                        "+4477009000", "1 Rue d'Église\nApt 2",
                        "Zürich",      "Québec",
                        "日本",        "SW1A 1AA",
                        "zoe@ex.org",  "https://ex.org/~zoë?a=1&b='2'",
                        "Línea 1\n"};
  // Index 12 is the comments field. resize counts bytes: the 9 bytes of "Línea 1\n" stay in front
  // and 9991 times "c" follow.
  texts[12].resize(10000, 'c');
  texts[0] = std::string(300, 'n');  // beyond the declared 255
  const Category friends("Friends", store().addCategory("Friends"));
  const std::int32_t id = store().addContact(texts, {kGeneral, friends});

  std::optional<Contact> read = store().contactById(id);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->texts(), texts);
  EXPECT_EQ(read->comments().size(), 10000u);
  EXPECT_EQ(read->categories(), (std::vector<Category>{kGeneral, friends}));
  EXPECT_EQ(read->category(1), friends);
  // Positions count from 0, so with two categories 2 is the first one out of range, and it must
  // throw instead of reading past the end.
  EXPECT_THROW(read->category(2), std::out_of_range);
}

TEST_F(ContactTest, EmptyTextsAreStoredAsEmptyTexts) {
  const std::int32_t id = store().addContact(ContactTexts{}, {kGeneral});
  // The types are asked of the engine itself because a NULL column reads as an empty text in a
  // result set, so the comparison of texts below could not tell the two apart.
  EXPECT_EQ(selectAll(database(),
                      "SELECT count(*) FROM contact WHERE id = ? AND typeof(name) = 'text' AND typeof(comments) = "
                      "'text' AND typeof(zip) = 'text' AND length(name) = 0",
                      {id}),
            (Rows{{"1"}}));
  EXPECT_EQ(store().contactById(id)->texts(), ContactTexts{});
}

TEST_F(ContactTest, InsertWritesOneLinkPerCategory) {
  for (const char* name : {"a", "b"}) store().addCategory(name);
  const Category friends("Friends", store().addCategory("Friends"));
  // Ids are given in turn: General has 1, "a" 2, "b" 3, and so Friends gets 4. The gap between 1
  // and 4 shows below that just the named categories are linked, not a range up to them.
  ASSERT_EQ(friends.id(), 4);
  Contact contact(contactTexts("Ann"), {kGeneral, friends});
  contact.setId(99);  // not used: the row id decides
  store().insertContact(contact);
  // The insert writes the new row's id back into the object, replacing the 99 set before.
  EXPECT_EQ(contact.id(), 1);
  EXPECT_EQ(selectAll(database(), "SELECT contact_id, category_id FROM contact_has_category ORDER BY category_id"),
            (Rows{{"1", "1"}, {"1", "4"}}));
}

TEST_F(ContactTest, AFailedInsertLeavesNoContact) {
  // The trigger fires only for the link to category 7. That link needs the id of the contact's own
  // row, so the failure comes after the row is written, and the row has to be taken back. A
  // temporary trigger belongs to the connection and is not stored in the file.
  database().execute(
      "CREATE TEMP TRIGGER fail_link BEFORE INSERT ON contact_has_category WHEN NEW.category_id = 7 "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  EXPECT_THROW(store().addContact(contactTexts("Ann"), {kGeneral, Category("Broken", 7)}), DatabaseError);
  EXPECT_EQ(selectAll(database(), "SELECT (SELECT count(*) FROM contact), (SELECT count(*) FROM contact_has_category)"),
            (Rows{{"0", "0"}}));
}

// Without a savepoint of its own, an insert is only taken inside a
// transaction the caller holds, and goes with it when that is rolled back.
TEST_F(ContactTest, AnInsertWithoutSavepointNeedsTheCallersTransaction) {
  EXPECT_THROW((void)store().addContactInTransaction(contactTexts("Ann"), {kGeneral}), std::logic_error);
  {
    ScopedTransaction transaction(database());
    // Getting id 1 also shows that the refused call above stored no contact.
    EXPECT_EQ(store().addContactInTransaction(contactTexts("Ann"), {kGeneral}), 1);
    // Inside the open transaction the contact and its link can already be read, so the zero counts
    // further down come from the rollback and not from an insert that did nothing.
    EXPECT_EQ(store().listContactsOfCategory(kGeneral.id()).size(), 1u);
  }
  EXPECT_EQ(selectAll(database(), "SELECT (SELECT count(*) FROM contact), (SELECT count(*) FROM contact_has_category)"),
            (Rows{{"0", "0"}}));
}

// Ann is in General and Friends, Bob in General only. Bob is added last and so has the highest id,
// which the test about a reused id relies on.
class TwoCategoriesTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    m_friends = Category("Friends", store().addCategory("Friends"));
    m_ann = store().addContact(contactTexts("Ann"), {kGeneral, m_friends});
    m_bob = store().addContact(contactTexts("Bob"), {kGeneral});
  }
  // Gets its real value in SetUp, once the store has given the category an id.
  Category m_friends{""};
  std::int32_t m_ann = 0, m_bob = 0;
};

TEST_F(TwoCategoriesTest, AContactIsListedInEachOfItsCategories) {
  EXPECT_EQ(sortedNames(store().contactsOfCategory(1)), (std::vector<std::string>{"Ann", "Bob"}));
  const auto friends = store().contactsOfCategory(m_friends.id());
  ASSERT_EQ(friends.size(), 1u);
  EXPECT_EQ(friends[0].id(), m_ann);
  // A contact found through Friends still carries its full set of categories, General included,
  // and not just the one asked for.
  EXPECT_EQ(friends[0].categories(), (std::vector<Category>{kGeneral, m_friends}));
}

TEST_F(TwoCategoriesTest, RemovingAContactTakesItOutOfEveryCategory) {
  EXPECT_TRUE(store().removeContact(m_ann));
  EXPECT_EQ(sortedNames(store().contactsOfCategory(1)), (std::vector<std::string>{"Bob"}));
  EXPECT_TRUE(store().contactsOfCategory(m_friends.id()).empty());
  // The links are counted directly because a link without its contact does not show up in the
  // lists.
  EXPECT_EQ(selectAll(database(), "SELECT count(*) FROM contact_has_category WHERE contact_id = ?", {m_ann}),
            (Rows{{"0"}}));
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(TwoCategoriesTest, ADeletedIdIsNotFound) {
  EXPECT_TRUE(store().removeContact(m_bob));
  EXPECT_FALSE(store().contactById(m_bob).has_value());
  // Removing the same id again is reported by the return value and does not throw.
  EXPECT_FALSE(store().removeContact(m_bob));
  EXPECT_TRUE(m_ui.messages.empty());
  // The removed last id is given to the next contact, which starts with only its own categories.
  EXPECT_EQ(store().addContact(contactTexts("Cy"), {m_friends}), m_bob);
  // A link of Bob's left behind would now belong to Cy, since both have the same id, and would put
  // Cy into General as well.
  EXPECT_EQ(store().contactById(m_bob)->categories(), (std::vector<Category>{m_friends}));
}

TEST_F(TwoCategoriesTest, ReplaceSwapsTheContactInOneStep) {
  Contact replacement(contactTexts("Ann", "Changed"), {m_friends});
  const ReplaceResult replaced = store().replaceContact(m_ann, replacement);
  EXPECT_TRUE(replaced.oldFound);
  // The same id, so that records kept of the contact elsewhere still find it.
  EXPECT_EQ(replaced.id, m_ann);
  std::optional<Contact> read = store().contactById(m_ann);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->surname(), "Changed");
  // The new categories take the place of the old ones and are not added to them: Ann was in
  // General before and is not any more.
  EXPECT_EQ(read->categories(), (std::vector<Category>{m_friends}));
  // Ann and Bob make two rows; a third would mean that the old Ann was left beside the new one.
  EXPECT_EQ(selectAll(database(), "SELECT count(*) FROM contact"), (Rows{{"2"}}));
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(TwoCategoriesTest, AFailedReplaceLeavesTheOldContact) {
  // Taken before the trigger is set, so that texts, id and categories can be compared as a whole
  // afterwards.
  const Contact before = *store().contactById(m_ann);
  // Stops the insert of the new row, so whatever the replacement had already done to the old one
  // must be undone.
  database().execute(
      "CREATE TEMP TRIGGER fail_insert BEFORE INSERT ON contact BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  try {
    (void)store().replaceContact(m_ann, Contact(contactTexts("Ann", "Changed"), {m_friends}));
    FAIL() << "nothing thrown";
  } catch (const DatabaseError& error) {
    EXPECT_STREQ(error.what(), "disk full");
  }
  database().execute("DROP TRIGGER fail_insert");
  EXPECT_EQ(store().contactById(m_ann), before);
  // Both links of Ann, to General and to Friends, must have survived too.
  EXPECT_EQ(selectAll(database(), "SELECT count(*) FROM contact_has_category WHERE contact_id = ?", {m_ann}),
            (Rows{{"2"}}));
}

TEST_F(TwoCategoriesTest, ReplacingAContactThatIsGoneKeepsTheEdits) {
  ASSERT_TRUE(store().removeContact(m_bob));
  const ReplaceResult replaced = store().replaceContact(m_bob, Contact(contactTexts("Bob", "Edited"), {kGeneral}));
  EXPECT_FALSE(replaced.oldFound);
  // Looks under the id handed back, since the replacement was stored as a contact of its own and
  // the result is what tells the caller where it is.
  EXPECT_EQ(store().contactById(replaced.id)->surname(), "Edited");
}

TEST_F(TwoCategoriesTest, RemovingSeveralContactsIsAllOrNothing) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> ids;
    bool failOnBob;
    // The ids that had no contact, in the order they were asked for: 999 before 998, not sorted.
    std::vector<std::int32_t> missing;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"none", {}, false, {}, {"Ann", "Bob"}},
      {"both", {m_ann, m_bob}, false, {}, {}},
      {"one gone already, told back", {m_ann, 999, m_bob, 998}, false, {999, 998}, {}},
      {"a failure half-way keeps the first", {m_ann, m_bob}, true, {}, {"Ann", "Bob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database().execute("DELETE FROM contact");
    database().execute("DELETE FROM contact_has_category");
    // Raw inserts give Ann and Bob the same ids in each round, so the ids in the table of cases
    // stay valid after the contacts were removed.
    database().execute("INSERT INTO contact (id, name) VALUES(?, 'Ann'), (?, 'Bob')", {m_ann, m_bob});
    database().execute("INSERT INTO contact_has_category VALUES(?, 1), (?, ?), (?, 1)",
                       {m_ann, m_ann, m_friends.id(), m_bob});
    if (c.failOnBob) {
      // Only Bob's row refuses to go. Ann stands before him in the list of ids, so her removal has
      // to be rolled back with his.
      database().execute(
          "CREATE TEMP TRIGGER fail_delete BEFORE DELETE ON contact WHEN old.name = 'Bob' "
          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
      EXPECT_THROW((void)store().removeContacts(c.ids), DatabaseError);
      // While the trigger stands, clearing the table for a further case would fail on Bob.
      database().execute("DROP TRIGGER fail_delete");
    } else {
      EXPECT_EQ(store().removeContacts(c.ids), c.missing);
    }
    std::vector<std::string> left;
    for (const auto& row : selectAll(database(), "SELECT name FROM contact ORDER BY name")) left.push_back(row[0]);
    EXPECT_EQ(left, c.left);
    // The seed has three links, two of Ann's and one of Bob's. Each case leaves both contacts or
    // neither, so 3 and 0 are the possible counts; a case that leaves one contact would need its
    // own number.
    EXPECT_EQ(selectAll(database(), "SELECT count(*) FROM contact_has_category"),
              (Rows{{std::to_string(c.left.size() == 2 ? 3 : 0)}}));
  }
}

// Six contacts are both in General and in Friends. Annabel is in General only and would match many
// of the texts that find Anna, so she turns up in the results if the search forgets the category.
class SearchTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    m_friends = Category("Friends", store().addCategory("Friends"));
    for (auto [name, email] : std::vector<std::pair<const char*, const char*>>{{"Anna", "anna@ex.org"},
                                                                               {"Jonathan", "jon@ex.org"},
                                                                               {"SUSANNE", "sue@ex.org"},
                                                                               {"Bob", "bob@annex.org"},
                                                                               {"O'Neil", "oneil@ex.org"},
                                                                               {"100% Joe", "joe@ex.org"}}) {
      store().addContact(contactTexts(name, "", email), {kGeneral, m_friends});
    }
    store().addContact(contactTexts("Annabel", "", "annabel@ex.org"), {kGeneral});  // not a friend
  }
  Category m_friends{""};
};

TEST_F(SearchTest, MatchesTheChosenColumnWithLike) {
  struct Case {
    const char* text;
    ContactField field;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"an", ContactField::Name, {"Anna", "Jonathan", "SUSANNE"}},
      {"AN", ContactField::Name, {"Anna", "Jonathan", "SUSANNE"}},
      {"an", ContactField::Email, {"Anna", "Bob"}},
      {"O'N", ContactField::Name, {"O'Neil"}},
      {"'", ContactField::Name, {"O'Neil"}},
      {"' OR 1=1 --", ContactField::Name, {}},
      {"a%a", ContactField::Name, {"Anna", "Jonathan"}},  // "%" stays a wildcard
      {"b_b", ContactField::Name, {"Bob"}},               // and so does "_"
      {"0%", ContactField::Name, {"100% Joe"}},
      {"", ContactField::Name, {"100% Joe", "Anna", "Bob", "Jonathan", "O'Neil", "SUSANNE"}},
      {"Comment on Bob", ContactField::Comments, {"Bob"}},
      {"xyz", ContactField::Name, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::string(contactColumnName(c.field)));
    const auto found = store().findContacts({c.text, c.field, m_friends.id()});
    EXPECT_EQ(sortedNames(found), c.names);
    // The search was limited to Friends, yet each contact found must list General as well.
    for (const auto& contact : found) EXPECT_EQ(contact.categories(), (std::vector<Category>{kGeneral, m_friends}));
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

// Longer texts than a contact's line can hold are refused instead of reaching
// the engine, whose pattern limit lies at 50,000 bytes.
TEST_F(SearchTest, ATooLongTextIsRefused) {
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  // Lengths are in bytes. With a "%" on either side, 49,999 bytes make a pattern of 50,001, just
  // over the engine's limit, so this text must be stopped by the store's own, lower one.
  const std::vector<Case> cases = {
      {"the longest text", std::string(kMaxSearchTextBytes, 'a'), false},
      {"one byte more", std::string(kMaxSearchTextBytes + 1, 'a'), true},
      {"beyond the engine's limit", std::string(49999, 'a'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      // Full contacts and listings are separate calls, so the refusal is checked on both.
      EXPECT_THROW(store().findContacts({c.text, ContactField::Name, m_friends.id()}), SearchTextTooLongError);
      EXPECT_THROW(store().searchContacts({c.text, ContactField::Name, m_friends.id()}), SearchTextTooLongError);
    } else {
      // The longest text allowed is really searched for: it finds nobody, but it must not throw.
      EXPECT_TRUE(store().findContacts({c.text, ContactField::Name, m_friends.id()}).empty());
      EXPECT_TRUE(store().searchContacts({c.text, ContactField::Name, m_friends.id()}).empty());
    }
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(SearchTest, LettersBeyondAsciiMatchInAnyCaseAndWithoutAccents) {
  store().addContact(contactTexts("\xC3\x89milie", "", "e@ex.org"), {kGeneral, m_friends});
  // The literal is split before "berg" because a hex escape takes in the hex digits that follow
  // it, and "b" and "e" are such digits. The expected names further down are split for the same
  // reason.
  store().addContact(contactTexts("\xC3\x85SA \xC3\x96"
                                  "berg",
                                  "", "a@ex.org"),
                     {kGeneral, m_friends});
  store().addContact(contactTexts("\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "", "s@ex.org"), {kGeneral, m_friends});
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"\xC3\xA9milie", {"\xC3\x89milie"}},
      {"\xC3\x89MILIE", {"\xC3\x89milie"}},
      {"\xC3\xA5sa \xC3\xB6",
       {"\xC3\x85SA \xC3\x96"
        "berg"}},
      {"\xCF\x83\xCE\x9F\xCE\xA6", {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"}},
      {"\xC3\xA5_a",
       {"\xC3\x85SA \xC3\x96"
        "berg"}},  // "_" stays one character, also beyond ASCII
      {"EMILIE", {"\xC3\x89milie"}},
      {"emilie", {"\xC3\x89milie"}},
      {"asa o",
       {"\xC3\x85SA \xC3\x96"
        "berg"}},
      {"\xC3\xA9mil%", {"\xC3\x89milie"}},  // "%" stays a wildcard beside a folded accent
      {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"}},  // Greek tonos
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sortedNames(store().findContacts({c.text, ContactField::Name, m_friends.id()})), c.names);
    std::vector<std::string> listed;
    const ContactListing rows = store().searchContacts({c.text, ContactField::Name, m_friends.id()});
    // No fields are named in this search, and the default ones begin with the name, so column 0
    // can be compared with the expected names.
    for (std::size_t row = 0; row < rows.size(); ++row) listed.emplace_back(rows.text(row, 0));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.names);
  }
}

TEST_F(SearchTest, EachFieldSearchesItsOwnColumn) {
  // A text found in one field of one contact only.
  const std::int32_t marked = store().addContact(contactTexts("Marked"), {kGeneral});
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    const auto field = static_cast<ContactField>(i);
    SCOPED_TRACE(std::string(contactColumnName(field)));
    ContactTexts texts;
    // The word has no digits, so in the phone fields too it has to be found as plain text.
    texts[i] = "needle";
    const std::int32_t holder = store().addContact(texts, {kGeneral});
    const std::vector<Contact> found = store().findContacts({"needle", field, kGeneral.id()});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id(), holder);
    // Searching the neighbouring field catches a column that is off by one. The last field has no
    // neighbour after it.
    if (i + 1 < kContactTextCount) {
      EXPECT_TRUE(store().findContacts({"needle", static_cast<ContactField>(i + 1), kGeneral.id()}).empty());
    }
    ASSERT_TRUE(store().removeContact(holder));
  }
  EXPECT_TRUE(store().contactById(marked).has_value());
}

// Lists read with one category query per listing must equal what reading each
// contact's categories on its own gives.
class ListingTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::vector<Category> all = {kGeneral};
    for (const char* name : {"Work", "Friends", "Family", "Chess"}) {
      // General has id 1, so these four get the ids 2 to 5.
      all.emplace_back(name, store().addCategory(name));
    }
    // Links are written in a scrambled order, and some contacts have none.
    for (int i = 0; i < 40; ++i) {
      std::vector<Category> categories;
      for (std::size_t k = 0; k < all.size(); ++k) {
        // Steps of 3 through five categories reach each of them once, beginning at a place that
        // depends on i. For i = 1 the positions are 1, 4, 2, 0, 3.
        const Category& category = all[(k * 3 + static_cast<std::size_t>(i)) % all.size()];
        // Leaves out categories depending on i. For i = 1 the ids 2 and 5 drop out, since 3 and 6
        // divide by 3, and the links are written in the order 3, 1, 4.
        if ((i + static_cast<int>(category.id())) % 3 != 0) categories.push_back(category);
      }
      store().addContact(contactTexts("Person" + std::to_string(i)), categories);
    }
    // A link left by an older version to a contact that no longer exists.
    database().execute("INSERT INTO contact_has_category VALUES(999, 2)");
  }

  // Checks the listed contacts in two steps: first that their ids are those the plain SQL gives,
  // then that each equals the same contact read alone, categories included. Ids are sorted as
  // texts, "10" before "2", which does no harm because both sides are sorted alike.
  void expectSameAsOneByOne(const std::vector<Contact>& listed, std::string_view idsSql, SqlArgs args) {
    std::vector<std::string> expectedIds, listedIds;
    for (const auto& row : selectAll(database(), idsSql, args)) expectedIds.push_back(row[0]);
    for (const auto& contact : listed) listedIds.push_back(std::to_string(contact.id()));
    std::sort(expectedIds.begin(), expectedIds.end());
    std::sort(listedIds.begin(), listedIds.end());
    EXPECT_EQ(listedIds, expectedIds);
    for (const auto& contact : listed) {
      SCOPED_TRACE(contact.name());
      EXPECT_EQ(std::optional<Contact>(contact), store().contactById(contact.id()));
    }
  }
};

TEST_F(ListingTest, ListsCarryTheSameCategoriesAsOneByOneReads) {
  // The categories have the ids 1 to 5; 6 does not exist and stands for a list without contacts.
  for (std::int32_t category = 1; category <= 6; ++category) {
    SCOPED_TRACE(category);
    // The bound in the SQL leaves out the link to contact 999, which belongs to category 2 but has
    // no contact to list.
    expectSameAsOneByOne(store().contactsOfCategory(category),
                         "SELECT contact_id FROM contact_has_category WHERE category_id = ? AND contact_id < 999",
                         {category});
    // The name must contain a "1", as in Person1, Person10 to Person19, Person21 and Person31.
    // Here the join with contact already drops the link to 999.
    expectSameAsOneByOne(store().findContacts({"1", ContactField::Name, category}),
                         "SELECT contact_id FROM contact_has_category, contact WHERE id = contact_id AND "
                         "category_id = ? AND name LIKE '%1%'",
                         {category});
  }
  expectSameAsOneByOne(store().allContacts(), "SELECT id FROM contact", {});
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(ListingTest, ListingsShowWhatTheFullReadsHoldInTheSameOrder) {
  // Builds the listing that is expected from full contacts, row by row in their order. Comparing
  // it as a whole therefore checks ids, texts and order together.
  const auto shown = [](const std::vector<Contact>& contacts, const std::vector<ContactField>& fields) {
    ContactListing rows(fields);
    for (const Contact& c : contacts) {
      std::vector<std::string_view> texts;
      for (ContactField field : fields) texts.push_back(c.text(field));
      rows.append(c.id(), texts);
    }
    return rows;
  };
  // The short list, further fields in any order, and no text at all.
  const std::vector<std::vector<ContactField>> fieldSets = {
      ContactListing::shortFields(),
      {ContactField::Email, ContactField::Name, ContactField::City, ContactField::Comments},
      {},
  };
  for (const std::vector<ContactField>& fields : fieldSets) {
    for (std::int32_t category = 1; category <= 6; ++category) {
      SCOPED_TRACE(testing::Message() << "category " << category << ", " << fields.size() << " fields");
      EXPECT_EQ(store().listContactsOfCategory(category, fields), shown(store().contactsOfCategory(category), fields));
      EXPECT_EQ(store().searchContacts({"1", ContactField::Name, category}, fields),
                shown(store().findContacts({"1", ContactField::Name, category}), fields));
    }
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

TEST(ContactListingTest, TextsComeBackWholeAndATextMissingIsRefused) {
  ContactListing listing({ContactField::Email, ContactField::Name});
  listing.append(5, {"", "Anna"});
  // The length is given because a view made from the bare literal would end at the zero byte and
  // lose the "c".
  listing.append(6, {std::string_view("b\0c", 3), ""});
  EXPECT_THROW(listing.append(7, {"only one"}), std::invalid_argument);
  // The refused row had one text for two fields; it must leave nothing behind, or the rows after
  // it would be shifted.
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing.id(1), 6);
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {{"", "Anna"},
                                                                               {std::string_view("b\0c", 3), ""}};
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(listing.text(row, 0), expected[row].first);
    EXPECT_EQ(listing.text(row, 1), expected[row].second);
  }
}

TEST_F(ContactTest, WithoutConnectionEveryReadThrows) {
  database().disconnect();
  // An empty result would look like a store without contacts, so a closed connection has to be an
  // exception in each of these calls, the removal included.
  const std::vector<std::pair<const char*, std::function<void()>>> reads = {
      {"contacts of a category", [this] { (void)store().contactsOfCategory(1); }},
      {"search",
       [this] {
         (void)store().findContacts({"a", ContactField::Name, 1});
       }},
      {"listing", [this] { (void)store().listContactsOfCategory(1); }},
      {"all contacts", [this] { (void)store().allContacts(); }},
      {"one contact", [this] { (void)store().contactById(1); }},
      {"removal", [this] { (void)store().removeContact(1); }},
      {"categories", [this] { (void)store().allCategories(); }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    try {
      read();
      ADD_FAILURE() << "nothing thrown";
    } catch (const NotConnectedError& error) {
      // The text is compared as well as the type, which is why the call stands in a try block.
      EXPECT_STREQ(error.what(), "Query cannot be done since you are not connected with a database");
    }
  }
  EXPECT_TRUE(m_ui.messages.empty());
}

}  // namespace
}  // namespace tolvane::test
