#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/category.h"
#include "store/contact.h"
#include "store/database.h"

namespace tolvane {

// How much of the schema a store file holds: all of it, nothing at all (a file
// left by a crash before the schema was built), or only part.
// The longest search text: as long as the longest text a contact's line can
// hold, well below what the engine's pattern matching takes.
inline constexpr std::size_t kMaxSearchTextBytes = 32767;
inline constexpr const char* kSearchTextTooLongMessage =
    "The search text is too long: at most 32767 bytes can be searched for.";

enum class SchemaState { Complete, Empty, Incomplete };

// How an editing window stores what it holds: as a new record, or over the
// record it was opened for.
enum class EditMode { Create, Update };

// How a checked change of a category ended.
enum class CategoryOutcome { Done, NotFound, IsGeneral, NameTaken, EmptyName };
// Which checked change an outcome belongs to; "General" is refused in words of its own for each.
enum class CategoryAction { Rename, Remove };
// The user's text for an outcome other than Done.
std::string categoryOutcomeMessage(CategoryOutcome outcome, CategoryAction action, const std::string& name);

// The encrypted contact store: its database and every operation on the
// categories and contacts in it.
class ContactStore {
public:
  ContactStore() = default;
  ContactStore(const ContactStore&) = delete;
  ContactStore& operator=(const ContactStore&) = delete;

  Database& database() { return m_database; }
  bool isConnected() const { return m_database.isConnected(); }

  // All six statements or none: a half-built store would open and then fail
  // at every read.
  void buildSchema();
  // The first read of the file: throws DatabaseError ("file is not a
  // database") when the key does not fit or the file is no store at all.
  SchemaState readSchemaState();

  // ---- Categories ----

  // Ordered by name regardless of ASCII letter case.
  std::vector<Category> allCategories();
  // Exact, byte-for-byte comparison; none when no row or several rows match.
  std::optional<Category> categoryByName(const std::string& name);
  // Ordered by category id.
  std::vector<Category> categoriesOfContact(std::int32_t contactId);

  // Adds a row with the category's name and gives it the new row id.
  void insertCategory(Category& category);
  void updateCategory(const Category& category);
  // Removes the rows with this name and every link to this id together; the
  // contacts stay.
  void deleteCategory(const Category& category);

  // False when not connected.
  bool categoryExists(const std::string& name);
  // Does not check for an existing name; callers ask categoryExists first.
  // Returns the new category's id.
  std::int32_t addCategory(const std::string& name);
  // Both show "Category <name> not found in the database." when there is no
  // row with exactly that name.
  void renameCategory(const std::string& oldName, const std::string& newName);
  void removeCategory(const std::string& name);
  // The same with the rules of the windows: "General" (in any letter case) is
  // neither renamed nor removed, and a new name must be given and must not be
  // stored already in any letter case. Nothing is shown.
  [[nodiscard]] CategoryOutcome renameCategoryChecked(const std::string& oldName, const std::string& newName);
  [[nodiscard]] CategoryOutcome removeCategoryChecked(const std::string& name);

  // ---- Contacts ----

  // Each contact comes with all its categories, ordered by category id.
  std::vector<Contact> contactsOfCategory(std::int32_t categoryId);
  std::optional<Contact> contactById(std::int32_t id);
  // The contacts of the category whose `column` contains `text` by SQL LIKE:
  // letters match regardless of case (all of Unicode, not only ASCII), and
  // "%" and "_" in `text` are wildcards. `column` must be one of
  // kContactColumns; any other name throws std::invalid_argument.
  // A text longer than kMaxSearchTextBytes, or one the engine finds too
  // complex, is refused with a message and finds nothing.
  std::vector<Contact> searchContacts(std::int32_t categoryId, const std::string& text, const std::string& column);

  // The same two lists with only what a list shows, in the same order; read
  // without the other texts and the categories, as a long list needs.
  std::vector<ContactListing> listContactsOfCategory(std::int32_t categoryId);
  std::vector<ContactListing> listMatchingContacts(std::int32_t categoryId, const std::string& text,
                                                   const std::string& column);
  std::vector<Contact> allContacts();

  // Adds the contact and a link to each of its categories, all or nothing,
  // and gives it the new row id (the id it had is not used).
  void insertContact(Contact& contact);
  // Removes the row with the contact's id and its links, all or nothing.
  void deleteContact(const Contact& contact);

  // Nothing is checked here; the details window checks first. Returns the new id.
  std::int32_t addContact(ContactTexts texts, std::vector<Category> categories);
  // Shows "Contact not found in the database." when there is no such contact.
  void removeContact(std::int32_t id);
  // Removes every contact of `ids` and its links in one transaction, all or nothing.
  void removeContacts(const std::vector<std::int32_t>& ids);
  // Removes contact `oldId` and inserts `replacement` in one transaction, so a
  // failure on the way leaves the old contact as it was. Returns the new id,
  // which need not equal the old one. When `oldId` has no contact, "Contact not
  // found in the database." is shown and the replacement is still added, so
  // that the user's edits are kept.
  std::int32_t replaceContact(std::int32_t oldId, const Contact& replacement);

  // ---- What the editing windows store ----

  // Stores a contact as the details window holds it, in the categories named
  // (exactly, in this order; a name no longer stored is passed over). In
  // Update mode the stored contact `contactId` is replaced in one transaction,
  // so a failure leaves it as it was. Returns the id of the stored record,
  // which in Update mode need not equal `contactId`.
  std::int32_t saveContact(EditMode mode, std::int32_t contactId, const ContactTexts& texts,
                           const std::vector<std::string>& categoryNames);

  // Create adds `name`, Update renames `currentName` to it. A name equal to a
  // stored one regardless of letter case is refused with "Category already
  // exists !", the category being renamed included. Returns whether the add
  // or rename ran, i.e. whether the window's work is done; false when refused
  // and for an empty name.
  bool saveCategoryName(EditMode mode, const std::string& currentName, const std::string& name);

private:
  void attachCategories(std::vector<Contact>& contacts, std::string_view linkFilter, SqlArgs args);

  Database m_database;
};

}  // namespace tolvane
