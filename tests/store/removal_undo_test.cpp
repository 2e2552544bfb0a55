/*
 * Checks that a removal of contacts or of a category can be undone, even when the store has
 * changed in between. The removing functions take the entries out of the store and hand back a
 * record of them along with what was missing or refused; restoreRemoved later writes that record
 * back. The tests compare the store before and after by content, not by id, because an undo may
 * have to give a contact a new id. The record lives outside the store, so changes made between the
 * two calls are what the later tests aim at.
 */
#include "store/removal_undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "store/store_fixture.h"

namespace tolvane::test {
namespace {

// Every stored contact as its texts and the names of its categories, so that
// a state before a removal and after its undo compare equal whatever the ids.
std::multimap<ContactTexts, std::vector<std::string>> storeContents(ContactStore& store) {
  // A multimap keeps two contacts with equal texts as two entries, so the size is the true number
  // of contacts.
  std::multimap<ContactTexts, std::vector<std::string>> contents;
  for (const Contact& contact : store.allContacts()) {
    std::vector<std::string> names;
    for (const Category& category : contact.categories()) names.push_back(category.name());
    // Sorted so that links restored in another order still compare equal.
    std::sort(names.begin(), names.end());
    contents.emplace(contact.texts(), names);
  }
  return contents;
}

std::vector<std::string> categoryNames(ContactStore& store) {
  std::vector<std::string> names;
  for (const Category& category : store.allCategories()) names.push_back(category.name());
  return names;
}

// Starts each test with three contacts whose links overlap: Anna in General and Friends, Émile in
// Friends and Work, Zoë in Work alone. Removing Friends or Work therefore touches two contacts,
// and only Zoë can lose her last category with Work.
class RemovalUndoTest : public StoreTest {
protected:
  void SetUp() override {
    // Has to run first, since the lines below already use the store.
    StoreTest::SetUp();
    // General exists from the start under id 1, so it is only described here, while the other two
    // are added and take the ids they are given.
    const Category general("General", 1);
    const Category friends("Friends", store().addCategory("Friends"));
    const Category work("Work", store().addCategory("Work"));
    m_anna = store().addContact(contactTexts("Anna", "Berg", "anna@example.org"), {general, friends});
    m_emile = store().addContact(contactTexts("Émile", "Zola"), {friends, work});
    m_zoe = store().addContact(contactTexts("Zoë", "Åberg"), {work});
  }

  // Set again for each test by SetUp. Zoë is added last, which the test of the reused id depends
  // on.
  std::int32_t m_anna = 0;
  std::int32_t m_emile = 0;
  std::int32_t m_zoe = 0;
};

TEST_F(RemovalUndoTest, RemovedContactsComeBackWithTheirTextsAndCategories) {
  // The cases share one store, so each relies on the undo of the one before having brought
  // everything back.
  const std::vector<std::pair<const char*, std::vector<std::int32_t>>> cases = {
      {"one contact", {m_zoe}},
      {"checked contacts across categories", {m_anna, m_emile, m_zoe}},
      {"a missing id among them", {m_emile, 999}},
  };
  for (const auto& [what, ids] : cases) {
    SCOPED_TRACE(what);
    const auto before = storeContents(store());
    ContactRemoval removal = removeContactsKeeping(store(), ids);
    EXPECT_EQ(storeContents(store()).size(), before.size() - removal.removed.contacts.size());
    // Only the last id is compared with 999, so a case with a missing id must list it last.
    EXPECT_EQ(removal.missing, (ids.back() == 999 ? std::vector<std::int32_t>{999} : std::vector<std::int32_t>{}));
    restoreRemoved(store(), removal.removed);
    EXPECT_EQ(storeContents(store()), before);
    // Under the ids they had.
    for (std::int32_t id : ids) {
      if (id != 999) {
        EXPECT_TRUE(store().contactById(id).has_value()) << id;
      }
    }
  }
}

// The last contact's id goes to the next contact added; an undo after that
// brings the removed one back under a new id and leaves the new one alone.
TEST_F(RemovalUndoTest, AnIdGivenMeanwhileToANewContactStaysItsOwn) {
  const ContactRemoval removal = removeContactsKeeping(store(), {m_zoe});
  const std::int32_t newcomer = store().addContact(contactTexts("Nils", "Holm"), {Category("General", 1)});
  restoreRemoved(store(), removal.removed);
  EXPECT_EQ(store().contactById(newcomer)->name(), "Nils");
  const std::vector<Contact> all = store().allContacts();
  // Exactly one: the undo neither drops Zoë because her id is in use nor adds her twice.
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Contact& c) { return c.name() == "Zoë"; }), 1);
}

TEST_F(RemovalUndoTest, RemovedCategoryComesBackWithItsLinks) {
  const auto before = storeContents(store());
  CategoryRemoval removal = removeCategoryKeeping(store(), "Friends");
  ASSERT_EQ(removal.outcome, CategoryOutcome::Done);
  EXPECT_EQ(categoryNames(store()), (std::vector<std::string>{"General", "Work"}));
  // Anna and Émile are still stored but have lost a link, so the contents must differ; otherwise
  // the comparison after the undo would prove nothing.
  EXPECT_NE(storeContents(store()), before);

  restoreRemoved(store(), removal.removed);
  // Categories are listed by name: Friends comes before General although General has id 1.
  EXPECT_EQ(categoryNames(store()), (std::vector<std::string>{"Friends", "General", "Work"}));
  EXPECT_EQ(storeContents(store()), before);
}

TEST_F(RemovalUndoTest, GeneralAndUnknownCategoriesRemoveNothing) {
  // The lower-case spelling still finds General, so the protection cannot be passed by changing
  // case.
  EXPECT_EQ(removeCategoryKeeping(store(), "general").outcome, CategoryOutcome::IsGeneral);
  const CategoryRemoval unknown = removeCategoryKeeping(store(), "Nobody");
  EXPECT_EQ(unknown.outcome, CategoryOutcome::NotFound);
  EXPECT_TRUE(unknown.removed.empty());
  EXPECT_EQ(categoryNames(store()).size(), 3u);
}

TEST_F(RemovalUndoTest, AContactWhoseCategoriesWentMeanwhileComesBackInGeneral) {
  ContactRemoval removal = removeContactsKeeping(store(), {m_zoe});
  // Removed directly in the store, so the record in removal knows nothing of it and still names
  // Work as Zoë's only category.
  ASSERT_EQ(store().removeCategoryChecked("Work"), CategoryOutcome::Done);
  restoreRemoved(store(), removal.removed);
  // Id 1 is General, the fallback that keeps a restored contact from ending up in no category.
  const std::vector<Contact> general = store().contactsOfCategory(1);
  ASSERT_TRUE(std::any_of(general.begin(), general.end(), [](const Contact& c) { return c.name() == "Zoë"; }));
}

TEST_F(RemovalUndoTest, ACategoryRenamedMeanwhileIsJoinedNotDoubled) {
  CategoryRemoval removal = removeCategoryKeeping(store(), "Work");
  // Takes the place of the removed "Work" under a spelling that differs only in case, so the undo
  // finds the name in use.
  store().addCategory("WORK");
  restoreRemoved(store(), removal.removed);
  EXPECT_EQ(categoryNames(store()), (std::vector<std::string>{"Friends", "General", "WORK"}));
  const std::int32_t work = store().categoryByName("WORK")->id();
  // Émile and Zoë were the two linked to "Work"; both links now lead to the existing "WORK".
  EXPECT_EQ(store().contactsOfCategory(work).size(), 2u);
}

}  // namespace
}  // namespace tolvane::test
