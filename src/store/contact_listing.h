#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/secure.h"
#include "store/contact.h"

namespace tolvane {

// What a list shows of many contacts: each one's id and its texts of the
// listed fields, in the order they were added. All texts sit in one buffer
// with the end of each beside it, so that a list of a million contacts costs
// little more than the bytes of its texts.
class ContactListing {
public:
  // Name, surname and nickname: what every contacts list shows.
  static std::vector<ContactField> shortFields();

  explicit ContactListing(std::vector<ContactField> fields = shortFields());
  ContactListing(const ContactListing&) = default;
  ContactListing(ContactListing&&) noexcept = default;
  ContactListing& operator=(const ContactListing&) = default;
  // Hands the old rows to `other`, which wipes them when it goes: a plain
  // move from an empty listing would keep their buffer, texts and all.
  ContactListing& operator=(ContactListing&& other) noexcept {
    swap(other);
    return *this;
  }
  void swap(ContactListing& other) noexcept {
    m_fields.swap(other.m_fields);
    m_ids.swap(other.m_ids);
    m_texts.swap(other.m_texts);
    m_ends.swap(other.m_ends);
  }

  const std::vector<ContactField>& fields() const { return m_fields; }
  std::size_t size() const { return m_ids.size(); }
  bool empty() const { return m_ids.empty(); }

  std::int32_t id(std::size_t row) const { return m_ids[row]; }
  // The text of fields()[column] in `row`; valid while the listing lives and
  // is not added to.
  std::string_view text(std::size_t row, std::size_t column) const;

  // Adds a contact with one text per field, in the order of fields(); throws
  // std::invalid_argument for another number of texts, and std::length_error
  // when the texts of the list outgrow what one buffer may hold (4 GiB).
  void append(std::int32_t id, const std::vector<std::string_view>& texts);
  // Gives back the room reserved for growth once the list is complete.
  void shrinkToFit();

  bool operator==(const ContactListing&) const = default;

private:
  std::vector<ContactField> m_fields;
  std::vector<std::int32_t> m_ids;
  // Contact data: wiped when let go, also when it grows.
  std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> m_texts;
  // Where each text ends in m_texts, row after row; a text starts where the
  // one before it ends.
  std::vector<std::uint32_t> m_ends;
};

}  // namespace tolvane
