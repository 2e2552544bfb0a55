#pragma once

#include <QtGlobal>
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
using ContactTexts = std::array<std::string, kContactTextCount>;
// The same texts where they are held, for storing without a copy.
using ContactTextViews = std::array<std::string_view, kContactTextCount>;

// Column names of the thirteen texts, in field order; also what the search
// offers to search by (translated there, hence the markers).
inline constexpr std::array<std::string_view, kContactTextCount> kContactColumns = {
    QT_TRANSLATE_NOOP("tolvane::ContactField", "name"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "surname"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "nickname"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "telephone"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "mobiletelephone"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "address"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "city"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "stateprovince"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "country"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "zip"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "email"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "webpage"),
    QT_TRANSLATE_NOOP("tolvane::ContactField", "comments"),
};
constexpr std::string_view contactColumnName(ContactField field) {
  return kContactColumns[static_cast<std::size_t>(field)];
}

// A person with thirteen texts and the categories it belongs to. Texts are
// stored whole, however long, and an empty text is stored as empty, not NULL.
class Contact {
public:
  explicit Contact(ContactTexts texts, std::vector<Category> categories = {})
      : m_texts(std::move(texts)), m_categories(std::move(categories)) {}

  std::int32_t id() const { return m_id; }
  void setId(std::int32_t id) { m_id = id; }

  const ContactTexts& texts() const { return m_texts; }
  const std::string& text(ContactField field) const { return m_texts[static_cast<std::size_t>(field)]; }
  const std::string& name() const { return text(ContactField::Name); }
  const std::string& surname() const { return text(ContactField::Surname); }
  const std::string& nickname() const { return text(ContactField::Nickname); }
  const std::string& telephone() const { return text(ContactField::Telephone); }
  const std::string& mobileTelephone() const { return text(ContactField::MobileTelephone); }
  const std::string& address() const { return text(ContactField::Address); }
  const std::string& city() const { return text(ContactField::City); }
  const std::string& stateProvince() const { return text(ContactField::StateProvince); }
  const std::string& country() const { return text(ContactField::Country); }
  const std::string& zip() const { return text(ContactField::Zip); }
  const std::string& email() const { return text(ContactField::Email); }
  const std::string& webpage() const { return text(ContactField::Webpage); }
  const std::string& comments() const { return text(ContactField::Comments); }

  const std::vector<Category>& categories() const { return m_categories; }
  // Throws std::out_of_range past the end.
  const Category& category(std::size_t index) const { return m_categories.at(index); }
  void addCategory(Category category) { m_categories.push_back(std::move(category)); }

  // Overwrites every text before the contact is let go, so that none is
  // left in freed memory (a lock).
  void wipeTexts();

  bool operator==(const Contact&) const = default;

private:
  std::int32_t m_id = 0;
  ContactTexts m_texts;
  std::vector<Category> m_categories;
};

}  // namespace tolvane
