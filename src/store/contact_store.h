#pragma once

#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/category.h"
#include "store/contact.h"
#include "store/contact_listing.h"
#include "store/contact_search.h"
#include "store/database.h"

namespace tolvane {

// The longest search text: as long as the longest text a contact's line can
// hold.
inline constexpr std::size_t kMaxSearchTextBytes = 32767;
inline constexpr const char* kSearchTextTooLongMessage =
    QT_TRANSLATE_NOOP("tolvane::Messages", "The search text is too long: at most 32767 bytes can be searched for.");

// A search refused before it ran: the text is longer than
// kMaxSearchTextBytes. what() is
// kSearchTextTooLongMessage.
class SearchTextTooLongError : public std::length_error {
public:
  SearchTextTooLongError() : std::length_error(kSearchTextTooLongMessage) {}
};

// How much of the schema a store file holds: all of it, nothing at all (a file
// left by a crash before the schema was built), or only part.
enum class SchemaState { Complete, Empty, Incomplete };

// The first table or column the program uses that a store lacks; `column` is
// empty when the whole table is missing.
struct SchemaGap {
  std::string table;
  std::string column;
};
// "the table contact" or "the column comments of the table contact".
std::string schemaGapText(const SchemaGap& gap);

// How an editing window stores what it holds: as a new record, or over the
// record it was opened for.
enum class EditMode { Create, Update };

// What became of a change of a category's name or a removal of a category.
enum class CategoryOutcome { Done, NotFound, IsGeneral, NameTaken, EmptyName };
// What the user asked of a category, for the wording of an outcome.
enum class CategoryAction { Add, Rename, Remove };

// The text that tells the user an outcome of `action` on the category `name`;
// empty for Done and EmptyName, which need no words.
std::string categoryOutcomeMessage(CategoryOutcome outcome, CategoryAction action, const std::string& name);

// What ContactStore::replaceContact did: the stored record's id, and whether
// the contact it replaces was still there.
struct ReplaceResult {
  std::int32_t id = 0;
  bool oldFound = true;
};
inline constexpr const char* kContactNotFoundMessage =
    QT_TRANSLATE_NOOP("tolvane::Messages", "Contact not found in the database.");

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
  // Incomplete when any table or column the program uses is missing; tables
  // of its own kept by other parts of the program do not matter.
  SchemaState readSchemaState();
  // The first missing table or column, by the engine's own account of each
  // table (PRAGMA table_info); none when everything is there.
  std::optional<SchemaGap> findSchemaGap();

  // ---- Categories ----

  // Ordered by name in the order of the contacts lists (compareContactTexts).
  std::vector<Category> allCategories();
  // Exact, byte-for-byte comparison; none when no row or several rows match.
  std::optional<Category> categoryByName(const std::string& name);
  // How many contacts the category holds.
  std::size_t contactCountOfCategory(std::int32_t categoryId);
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
  // NotFound when there is no row with exactly that name, else Done.
  [[nodiscard]] CategoryOutcome renameCategory(const std::string& oldName, const std::string& newName);
  [[nodiscard]] CategoryOutcome removeCategory(const std::string& name);
  // As above, after the rules a user's request must pass: "General" (in any
  // letter case) is neither renamed nor removed; a new name must not be empty
  // nor equal a stored one regardless of letter case, the category's own
  // included.
  [[nodiscard]] CategoryOutcome renameCategoryChecked(const std::string& oldName, const std::string& newName);
  [[nodiscard]] CategoryOutcome removeCategoryChecked(const std::string& name);

  // ---- Contacts ----

  // Each contact comes with all its categories, ordered by category id.
  std::vector<Contact> contactsOfCategory(std::int32_t categoryId);
  std::optional<Contact> contactById(std::int32_t id);
  // The contacts `search` finds (SearchPattern: letter case and accents
  // aside, "%" and "_" wildcards, phone numbers by their digits), each once,
  // with the texts of `fields`, in the order they were added, as the lists
  // show them. A text longer than kMaxSearchTextBytes throws
  // SearchTextTooLongError.
  ContactListing searchContacts(const ContactSearch& search,
                                std::vector<ContactField> fields = ContactListing::shortFields());
  // The same contacts whole, each with all its categories.
  std::vector<Contact> findContacts(const ContactSearch& search);
  // The contacts whose name, surname, or name and surname with a space
  // between ("Ann Lee") are `text`, letter case and accents aside.
  std::vector<Contact> contactsNamed(const std::string& text);

  // The contacts of a category with only what a list shows (the texts of
  // `fields`), in the same order; read without the other texts and the
  // categories, as a long list needs.
  ContactListing listContactsOfCategory(std::int32_t categoryId,
                                        std::vector<ContactField> fields = ContactListing::shortFields());
  std::vector<Contact> allContacts();

  // Adds the contact and a link to each of its categories, all or nothing,
  // and gives it the new row id (the id it had is not used).
  void insertContact(Contact& contact);
  // The same inside a transaction the caller holds and rolls back whole on
  // any failure, without a savepoint of its own (an import of many contacts).
  // Returns the new id; throws std::logic_error when no transaction is open.
  std::int32_t addContactInTransaction(const ContactTextViews& texts, const std::vector<Category>& categories);
  std::int32_t addContactInTransaction(const ContactTexts& texts, const std::vector<Category>& categories);
  // Removes the row with the contact's id and its links, all or nothing.
  void deleteContact(const Contact& contact);

  // Nothing is checked here; the details window checks first. Returns the new id.
  std::int32_t addContact(ContactTexts texts, std::vector<Category> categories);
  // False when there is no such contact.
  [[nodiscard]] bool removeContact(std::int32_t id);
  // Removes every contact of `ids` in one transaction: all of them or, when
  // one fails, none. Returns the ids that had no contact, in the order given.
  std::vector<std::int32_t> removeContacts(const std::vector<std::int32_t>& ids);
  // Removes contact `oldId` and inserts `replacement` in one transaction, so a
  // failure on the way leaves the old contact as it was. The replacement keeps
  // the old id. When `oldId` has no contact the replacement is still
  // added, so that the user's edits are kept, and oldFound says so.
  [[nodiscard]] ReplaceResult replaceContact(std::int32_t oldId, const Contact& replacement);

  // ---- The contacts' identity on other devices ----

  // The UID each contact's card carries to other address books, once one was
  // given (an export gives them): kept through edits, renames and a removal's
  // undo, and dropped with the contact, so that no later contact inherits it.
  std::unordered_map<std::int32_t, std::string> cardUids();
  std::optional<std::string> cardUid(std::int32_t contactId);
  void setCardUid(std::int32_t contactId, const std::string& uid);

  // ---- What the editing windows store ----

  // Stores a contact as the details window holds it, in the categories named
  // (exactly, in this order; a name no longer stored is passed over). In
  // Update mode the stored contact `contactId` is replaced in one transaction,
  // so a failure leaves it as it was, and keeps its id; oldFound is false when
  // that contact was gone (and a new one was stored under a new id).
  [[nodiscard]] ReplaceResult saveContact(EditMode mode, std::int32_t contactId, const ContactTexts& texts,
                                          const std::vector<std::string>& categoryNames);

  // Create adds `name`, Update renames `currentName` to it, by the rules of
  // renameCategoryChecked (a new name is not checked against "General").
  // Done means the window's work is done.
  [[nodiscard]] CategoryOutcome saveCategoryName(EditMode mode, const std::string& currentName,
                                                 const std::string& name);

private:
  bool hasCardUids();
  void attachCategories(std::vector<Contact>& contacts, std::string_view linkFilter, SqlArgs args);
  // The contacts `condition` picks, with its parameters numbered (?1, ?2).
  std::vector<Contact> contactsWhere(const std::string& condition, SqlArgs args);

  Database m_database;
};

}  // namespace tolvane
