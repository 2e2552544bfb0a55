/*
 * Packs the texts of many contacts into one byte run, with the end offset of every cell, and cuts
 * a single cell back out as a view. Rows come in through append, one contact at a time, and text
 * relies on append having stored exactly one end per field.
 */
#include "store/contact_listing.h"

#include <limits>
#include <stdexcept>

namespace tolvane {

std::vector<ContactField> ContactListing::shortFields() {
  return {ContactField::Name, ContactField::Surname, ContactField::Nickname};
}

ContactListing::ContactListing(std::vector<ContactField> fields) : m_fields(std::move(fields)) {}

std::string_view ContactListing::text(std::size_t row, std::size_t column) const {
  // With three fields, row 1 column 0 is cell 3: it starts at m_ends[2], where row 0's last text
  // ends.
  const std::size_t cell = row * m_fields.size() + column;
  const std::size_t start = cell == 0 ? 0 : m_ends[cell - 1];
  return std::string_view(m_texts).substr(start, m_ends[cell] - start);
}

void ContactListing::append(std::int32_t id, const std::vector<std::string_view>& texts) {
  if (texts.size() != m_fields.size()) throw std::invalid_argument("a listed contact needs one text per field");
  std::size_t length = 0;
  for (std::string_view text : texts) length += text.size();
  // Ends are 32-bit. Subtracting keeps the test itself from overflowing, and a refused row has
  // changed nothing yet.
  if (length > std::numeric_limits<std::uint32_t>::max() - m_texts.size())
    throw std::length_error("the texts of the contacts list are too long to hold");
  m_ids.push_back(id);
  for (std::string_view text : texts) {
    m_texts.append(text);
    m_ends.push_back(static_cast<std::uint32_t>(m_texts.size()));
  }
}

void ContactListing::shrinkToFit() {
  m_ids.shrink_to_fit();
  m_texts.shrink_to_fit();
  m_ends.shrink_to_fit();
}

}  // namespace tolvane
