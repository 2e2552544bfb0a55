#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/contact.h"
#include "vcard/vcard_reader.h"
#include "vcard/vcard_writer.h"

namespace tolvane {

// A property of a card that gave a part of the contact. FN is one whenever
// the card has it, as it follows the name.
struct VcardSource {
  std::uint64_t line = 0;
  VcardPart part = VcardPart::Name;
};

// A card mapped onto the thirteen fields, with the category names it gives
// and, one line each ("BDAY: 1990-05-01"), what it holds that has no field.
struct VcardContact {
  ContactTexts texts;
  std::vector<std::string> categories;
  std::vector<std::string> rest;
  // The card's UID, if it has one.
  std::string uid;
  // Where the properties that gave the fields and categories start and what
  // each gave, in the card's order, so that a card can be rewritten with only
  // the changed ones replaced.
  std::vector<VcardSource> sources;
};

// N gives Name (given and additional names) and Surname (family), else FN is
// split before its last word, else the organisation's name (ORG) is the Name;
// an FN that says more than N is kept with the rest; NICKNAME; TEL a cell number to Cellphone and a
// landline (no kind, or voice, home or work only) to Telephone, while a fax,
// a pager and any other kind stay with the rest; ADR (street
// and extended part) to Address, City, State/province, ZIP and Country; the
// first EMAIL, ADR, TEL and URL marked preferred, else the first; NOTE to
// Comments; CATEGORIES to category names.
VcardContact contactFromVcard(const VcardCard& card);

}  // namespace tolvane
