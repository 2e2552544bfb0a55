#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/contact_store.h"

namespace tolvane {

// What one removal took out of the store, enough to put it back: the removed
// contacts with every text and category link, or a removed category with the
// contacts that were in it.
struct RemovedItems {
  std::vector<Contact> contacts;
  std::optional<Category> category;
  std::vector<std::int32_t> categoryMembers;
  // The removed contacts' card UIDs (ContactStore::cardUids), by their ids.
  std::unordered_map<std::int32_t, std::string> cardUids;

  bool empty() const { return contacts.empty() && !category; }
};

struct ContactRemoval {
  RemovedItems removed;
  // The ids that had no contact, in the order given.
  std::vector<std::int32_t> missing;
};

// Removes the contacts of `ids` as ContactStore::removeContacts does (all or
// none), keeping what was removed.
ContactRemoval removeContactsKeeping(ContactStore& store, const std::vector<std::int32_t>& ids);

struct CategoryRemoval {
  CategoryOutcome outcome = CategoryOutcome::NotFound;
  RemovedItems removed;
};

// Removes a category by the rules of ContactStore::removeCategoryChecked,
// keeping its name and the ids of its contacts.
CategoryRemoval removeCategoryKeeping(ContactStore& store, const std::string& name);

// Puts back what a removal took, in one transaction. Contacts come back with
// new ids, in the categories of theirs that still exist ("General" when none
// does). A category comes back under its name (joining a category of that name
// made meanwhile) with the links to those of its contacts that still exist.
void restoreRemoved(ContactStore& store, const RemovedItems& removed);

}  // namespace tolvane
