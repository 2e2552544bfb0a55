#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/contact.h"
#include "vcard/vcard_reader.h"

namespace tolvane {

// A card mapped onto the thirteen fields, with the category names it gives
// and, one line each ("BDAY: 1990-05-01"), what it holds that has no field.
struct VcardContact {
  ContactTexts texts;
  std::vector<std::string> categories;
  std::vector<std::string> rest;
  // The lines where the properties that gave the fields and categories start,
  // so that a card can be rewritten with only those properties replaced.
  std::vector<std::uint64_t> mappedLines;
};

// N gives Name (given and additional names) and Surname (family), else FN is
// split before its last word; NICKNAME; TEL a CELL number to Cellphone and
// another to Telephone, or without a CELL number the first two; ADR (street
// and extended part) to Address, City, State/province, ZIP and Country; the
// first EMAIL, ADR, TEL and URL marked preferred, else the first; NOTE to
// Comments; CATEGORIES to category names.
VcardContact contactFromVcard(const VcardCard& card);

}  // namespace tolvane
