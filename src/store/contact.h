#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/category.h"

namespace tolvane {

// The thirteen texts of a contact, in this order, which is also the column
// order of the `contact` table after `id`.
enum class ContactField {
  Name,
  Surname,
  Nickname,
  Telephone,
  MobileTelephone,
  Address,
  City,
  StateProvince,
  Country,
  Zip,
  Email,
  Webpage,
  Comments,
};
inline constexpr std::size_t kContactTextCount = 13;
using TContactTexts = std::array<std::string, kContactTextCount>;

// Column names of the thirteen texts, in field order; the only names that
// TContact::SearchContacts accepts.
inline constexpr std::array<std::string_view, kContactTextCount> kContactColumns = {
    "name",          "surname", "nickname", "telephone", "mobiletelephone", "address",  "city",
    "stateprovince", "country", "zip",      "email",     "webpage",         "comments",
};

// A person with thirteen texts and the categories it belongs to. Texts are
// stored whole, however long, and an empty text is stored as empty, not NULL.
class TContact {
public:
  explicit TContact(TContactTexts texts, std::vector<TCategory> categories = {})
      : texts_(std::move(texts)), categories_(std::move(categories)) {}

  std::int32_t Id() const { return id_; }
  void SetId(std::int32_t id) { id_ = id; }

  const TContactTexts& texts() const { return texts_; }
  const std::string& Text(ContactField field) const { return texts_[static_cast<std::size_t>(field)]; }
  const std::string& Name() const { return Text(ContactField::Name); }
  const std::string& Surname() const { return Text(ContactField::Surname); }
  const std::string& Nickname() const { return Text(ContactField::Nickname); }
  const std::string& Telephone() const { return Text(ContactField::Telephone); }
  const std::string& MobileTelephone() const { return Text(ContactField::MobileTelephone); }
  const std::string& Address() const { return Text(ContactField::Address); }
  const std::string& City() const { return Text(ContactField::City); }
  const std::string& StateProvince() const { return Text(ContactField::StateProvince); }
  const std::string& Country() const { return Text(ContactField::Country); }
  const std::string& Zip() const { return Text(ContactField::Zip); }
  const std::string& Email() const { return Text(ContactField::Email); }
  const std::string& Webpage() const { return Text(ContactField::Webpage); }
  const std::string& Comments() const { return Text(ContactField::Comments); }

  const std::vector<TCategory>& Categories() const { return categories_; }
  // Throws std::out_of_range past the end.
  const TCategory& Category(std::size_t index) const { return categories_.at(index); }
  void AddCategory(TCategory category) { categories_.push_back(std::move(category)); }

  // Each contact comes with all its categories, ordered by category id.
  static std::vector<TContact> GetContactsOfCategory(std::int32_t categoryId);
  static std::optional<TContact> GetContactById(std::int32_t id);
  // The contacts of the category whose `column` contains `text` by SQL LIKE:
  // ASCII letters match regardless of case, and "%" and "_" in `text` are
  // wildcards. `column` must be one of kContactColumns; any other name throws
  // std::invalid_argument.
  static std::vector<TContact> SearchContacts(std::int32_t categoryId, const std::string& text,
                                              const std::string& column);
  static std::vector<TContact> GetAllContacts();

  // Adds the contact and a link to each of its categories, all or nothing,
  // and takes the new row id (the id it had is not used).
  void Insert();
  // Removes the row with this id and its links, all or nothing.
  void Delete();

  bool operator==(const TContact&) const = default;

private:
  std::int32_t id_ = 0;
  TContactTexts texts_;
  std::vector<TCategory> categories_;
};

namespace TAuxuliary {

// Nothing is checked here; the details window checks first. Returns the new id.
std::int32_t AddContact(TContactTexts texts, std::vector<TCategory> categories);
// Shows "Contact not found in the database." when there is no such contact.
void RemoveContact(std::int32_t id);
// Removes contact `oldId` and inserts `replacement` in one transaction, so a
// failure on the way leaves the old contact as it was. Returns the new id,
// which need not equal the old one. When `oldId` has no contact, "Contact not
// found in the database." is shown and the replacement is still added, so
// that the user's edits are kept.
std::int32_t ReplaceContact(std::int32_t oldId, const TContact& replacement);

}  // namespace TAuxuliary
}  // namespace tolvane
