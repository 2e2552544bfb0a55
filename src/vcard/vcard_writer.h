#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/contact.h"

namespace tolvane {

// 4.0 unless an older phone asks for 3.0.
enum class VcardVersion { V3, V4 };

// The property a part of a contact is written to: FN, N, NICKNAME, TEL of a
// landline, TEL of a cellphone, ADR (address, city, state or province, ZIP
// and country), EMAIL, URL, NOTE and CATEGORIES.
enum class VcardPart { FullName, Name, Nickname, Telephone, Cellphone, Address, Email, Webpage, Comments, Categories };

// Appends the property of `part` as appendVcard writes it; nothing when the
// contact has nothing for it, but FN and N are always written.
void appendVcardPart(const Contact& contact, VcardPart part, VcardVersion version, std::string& out);

// "head:value" as one property, folded.
void appendVcardProperty(std::string_view head, std::string_view value, std::string& out);

// The CATEGORIES value of the contact's categories but "General"; empty
// when it has no other.
std::string vcardCategoriesValue(const Contact& contact);

// A text value with backslash, comma, semicolon and line breaks escaped.
std::string escapeVcardText(std::string_view text);

// What tells one card from every other and when it was written, for an
// address book that keeps each card apart: UID, written as it is, and REV, a
// UTC time ("20261217T101500Z").
struct VcardIdentity {
  std::string uid;
  std::string rev;
};

// Appends one card for the contact: UTF-8, CR LF line ends, lines folded at
// 75 octets (never inside a character), values escaped. N is always
// written, so that the name and surname read back as they are even when FN
// (required, the name and surname joined) could be split otherwise. The
// category "General", which every imported contact is in, is not named.
void appendVcard(const Contact& contact, VcardVersion version, std::string& out);
// The same with UID and REV after VERSION.
void appendVcard(const Contact& contact, VcardVersion version, const VcardIdentity& identity, std::string& out);

// Writes the contacts to `fileName` through a temporary file that replaces it
// only when complete, each with its identity (`identities[i]` for
// `contacts[i]`). Throws std::system_error when it cannot be written.
void writeVcardFile(const std::string& fileName, const std::vector<Contact>& contacts,
                    const std::vector<VcardIdentity>& identities, VcardVersion version);

}  // namespace tolvane
