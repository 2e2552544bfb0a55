/*
 * Deletes contacts or a category while copying what is lost into a RemovedItems, and later writes
 * such a record back. Each removal reads an item before deleting it and works inside a
 * ScopedTransaction, so an exception on the way undoes the deletions. The restore has a
 * transaction of its own and handles the category and its links before the contacts. Old ids hold
 * the record together: they match links and card UIDs to their contacts.
 */
#include "store/removal_undo.h"

#include <algorithm>

namespace tolvane {

ContactRemoval removeContactsKeeping(ContactStore& store, const std::vector<std::int32_t>& ids) {
  ContactRemoval removal;
  ScopedTransaction transaction(store.database());
  for (std::int32_t id : ids) {
    std::optional<Contact> contact = store.contactById(id);
    if (!contact) {
      removal.missing.push_back(id);
      continue;
    }
    // The contact and its UID are both read while the contact is still stored. It moves into the
    // record last, because deleteContact still needs it.
    if (std::optional<std::string> uid = store.cardUid(id)) removal.removed.cardUids.emplace(id, std::move(*uid));
    store.deleteContact(*contact);
    removal.removed.contacts.push_back(std::move(*contact));
  }
  transaction.commit();
  return removal;
}

CategoryRemoval removeCategoryKeeping(ContactStore& store, const std::string& name) {
  CategoryRemoval removal;
  if (isGeneralCategory(name)) {
    removal.outcome = CategoryOutcome::IsGeneral;
    return removal;
  }
  ScopedTransaction transaction(store.database());
  std::optional<Category> category = store.categoryByName(name);
  // The outcome is still the default NotFound here, and the transaction ends with nothing changed.
  if (!category) return removal;
  ResultSet rows =
      store.database().query("SELECT contact_id FROM contact_has_category WHERE category_id = ?", {category->id()});
  // The member ids are collected before deleteCategory runs, while the links can still be read.
  for (; !rows.atEnd(); rows.next()) removal.removed.categoryMembers.push_back(rows.asInt(0));
  store.deleteCategory(*category);
  transaction.commit();
  removal.removed.category = std::move(category);
  removal.outcome = CategoryOutcome::Done;
  return removal;
}

namespace {

bool contactIdExists(Database& database, std::int32_t id) {
  return !database.query("SELECT id FROM contact WHERE id = ?", {id}).atEnd();
}

std::int32_t categoryIdFor(ContactStore& store, const std::string& name) {
  for (const Category& stored : store.allCategories())
    if (sameNameIgnoringCase(stored.name(), name)) return stored.id();
  return store.addCategory(name);
}

void restoreContacts(ContactStore& store, const std::vector<Contact>& contacts,
                     const std::unordered_map<std::int32_t, std::string>& cardUids) {
  std::vector<std::int32_t> storedIds;
  for (const Category& stored : store.allCategories()) storedIds.push_back(stored.id());
  std::optional<Category> general;
  for (const Contact& removed : contacts) {
    // Categories are matched by id, not by name: a contact from categories 3 and 5, with 5 deleted
    // since, returns in 3 alone.
    std::vector<Category> kept;
    for (const Category& category : removed.categories())
      if (std::find(storedIds.begin(), storedIds.end(), category.id()) != storedIds.end()) kept.push_back(category);
    if (kept.empty()) {
      if (!general) general.emplace(kGeneralCategoryName, categoryIdFor(store, kGeneralCategoryName));
      kept.push_back(*general);
    }
    std::int32_t added = store.addContact(removed.texts(), std::move(kept));
    // Back under its own id, which scripts and the other records know it by,
    // unless a contact added meanwhile was given that id.
    if (added != removed.id() && !contactIdExists(store.database(), removed.id())) {
      // With old id 7 free and the new row stored as 12, both tables change 12 to 7; changing just
      // the first would leave the links at 12.
      store.database().execute("UPDATE contact SET id = ? WHERE id = ?", {removed.id(), added});
      store.database().execute("UPDATE contact_has_category SET contact_id = ? WHERE contact_id = ?",
                               {removed.id(), added});
      added = removed.id();
    }
    // And the same card on other devices, whatever its id.
    if (const auto uid = cardUids.find(removed.id()); uid != cardUids.end()) store.setCardUid(added, uid->second);
  }
}

}  // namespace

void restoreRemoved(ContactStore& store, const RemovedItems& removed) {
  ScopedTransaction transaction(store.database());
  if (removed.category) {
    const std::int32_t id = categoryIdFor(store, removed.category->name());
    for (std::int32_t member : removed.categoryMembers) {
      if (!contactIdExists(store.database(), member)) continue;
      // A member may already be linked to a category of that name made meanwhile; the condition
      // keeps the link from being doubled.
      store.database().execute(
          "INSERT INTO contact_has_category SELECT ?1, ?2 WHERE NOT EXISTS "
          "(SELECT 1 FROM contact_has_category WHERE contact_id = ?1 AND category_id = ?2)",
          {member, id});
    }
  }
  restoreContacts(store, removed.contacts, removed.cardUids);
  transaction.commit();
}

}  // namespace tolvane
