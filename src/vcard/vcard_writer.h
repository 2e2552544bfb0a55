#pragma once

#include <string>
#include <vector>

#include "store/contact.h"

namespace tolvane {

// 4.0 unless an older phone asks for 3.0.
enum class VcardVersion { V3, V4 };

// Appends one card for the contact: UTF-8, CR LF line ends, lines folded at
// 75 octets (never inside a character), values escaped. N is always
// written, so that the name and surname read back as they are even when FN
// (required, the name and surname joined) could be split otherwise. The
// category "General", which every imported contact is in, is not named.
void appendVcard(const Contact& contact, VcardVersion version, std::string& out);

// Writes the contacts to `fileName` through a temporary file that replaces it
// only when complete. Throws std::system_error when it cannot be written.
void writeVcardFile(const std::string& fileName, const std::vector<Contact>& contacts, VcardVersion version);

}  // namespace tolvane
