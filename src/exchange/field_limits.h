#pragma once

#include <cstddef>
#include <string>

#include "store/contact.h"

namespace tolvane {

// The most characters a field takes from an import of another program's
// file: what the contact window lets the user type for the telephone
// numbers and the ZIP, and the store's column length for the other texts;
// Comments takes any length. 0 means no limit.
std::size_t fieldCharacterLimit(ContactField field);

// The field's English name as the contact window labels it.
const char* fieldLabel(ContactField field);

// Cuts `text` to at most `limit` characters (never inside one); returns
// whether it was cut.
bool cutToCharacters(std::string& text, std::size_t limit);

}  // namespace tolvane
