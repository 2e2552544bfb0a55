/*
 * Turns contacts into vCard text, version 3.0 or 4.0, and saves a list of them as one file. Data
 * runs from a contact through the switch on its parts, where text is escaped, to the property
 * writer, which joins head and value and folds the line. Escaping must come before folding,
 * because the escapes lengthen the line that is measured. The text functions only append to the
 * caller's string, so cards and properties can be built up in one buffer.
 */
#include "vcard/vcard_writer.h"

#include <stdexcept>
#include <string_view>

#include "common/atomic_file.h"

namespace tolvane {
namespace {

// Counts the octets of one physical line, without the CR LF but with the space that opens a
// continued line.
constexpr std::size_t kLineOctets = 75;

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ',':
        out += "\\,";
        break;
      case ';':
        out += "\\;";
        break;
      case '\r':
        // CR LF and a lone CR are one line break, as a vCard has no other.
        out += "\\n";
        // Skips the LF of a CR LF pair, so "a\r\nb" gives one escaped break and not two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// UTF-8 continuation bytes have the top bits 10. For C3 89, 0x89 masked with 0xC0 gives 0x80,
// while the lead byte gives 0xC0.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Folds after at most 75 octets, moving a cut that would fall inside a UTF-8
// character back to its start; each further line begins with a space.
void appendLine(std::string_view line, std::string& out) {
  std::size_t limit = kLineOctets;
  while (line.size() > limit) {
    std::size_t cut = limit;
    while (cut > 1 && isContinuationByte(line[cut])) --cut;
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    // The leading space takes one octet, so 160 ASCII octets fold into 75, 74 and 11.
    limit = kLineOctets - 1;
  }
  out.append(line);
  out += "\r\n";
}

}  // namespace

// The value goes in as given. Callers escape it first, because only they know which commas and
// semicolons are separators.
void appendVcardProperty(std::string_view head, std::string_view value, std::string& out) {
  std::string line(head);
  line.push_back(':');
  line.append(value);
  appendLine(line, out);
}

std::string escapeVcardText(std::string_view text) { return escaped(text); }

std::string vcardCategoriesValue(const Contact& contact) {
  std::string categories;
  for (const Category& category : contact.categories()) {
    if (category.name() == kGeneralCategoryName) continue;
    // The comma between names stays bare, while a comma inside a name has been escaped, so a
    // reader can tell them apart.
    if (!categories.empty()) categories.push_back(',');
    categories += escaped(category.name());
  }
  return categories;
}

void appendVcardPart(const Contact& contact, VcardPart part, VcardVersion version, std::string& out) {
  const bool v4 = version == VcardVersion::V4;
  auto appendIfAny = [&out](std::string_view head, const std::string& text) {
    if (!text.empty()) appendVcardProperty(head, escaped(text), out);
  };
  switch (part) {
    case VcardPart::FullName: {
      std::string fullName = contact.name();
      // The space is added only between two non-empty halves, so a contact with just one of them
      // gets no stray blank.
      if (!fullName.empty() && !contact.surname().empty()) fullName.push_back(' ');
      fullName += contact.surname();
      appendVcardProperty("FN", escaped(fullName), out);
      break;
    }
    case VcardPart::Name:
      // Each half is escaped before joining, so the separators stay bare: Anna Smith becomes
      // "N:Smith;Anna;;;".
      appendVcardProperty("N", escaped(contact.surname()) + ";" + escaped(contact.name()) + ";;;", out);
      break;
    case VcardPart::Nickname:
      appendIfAny("NICKNAME", contact.nickname());
      break;
    case VcardPart::Telephone:
      appendIfAny(v4 ? "TEL;TYPE=voice" : "TEL;TYPE=VOICE", contact.telephone());
      break;
    case VcardPart::Cellphone:
      appendIfAny(v4 ? "TEL;TYPE=cell" : "TEL;TYPE=CELL", contact.mobileTelephone());
      break;
    case VcardPart::Address:
      // One filled field is enough. The empty ones still keep their semicolons, since a reader
      // knows the fields by position.
      if (!contact.address().empty() || !contact.city().empty() || !contact.stateProvince().empty() ||
          !contact.zip().empty() || !contact.country().empty()) {
        appendVcardProperty("ADR",
                            ";;" + escaped(contact.address()) + ";" + escaped(contact.city()) + ";" +
                                escaped(contact.stateProvince()) + ";" + escaped(contact.zip()) + ";" +
                                escaped(contact.country()),
                            out);
      }
      break;
    case VcardPart::Email:
      appendIfAny(v4 ? "EMAIL" : "EMAIL;TYPE=INTERNET", contact.email());
      break;
    case VcardPart::Webpage:
      appendIfAny("URL", contact.webpage());
      break;
    case VcardPart::Comments:
      appendIfAny("NOTE", contact.comments());
      break;
    case VcardPart::Categories:
      // The names were escaped one by one, so this skips appendIfAny, which would escape the
      // separating commas too.
      if (const std::string categories = vcardCategoriesValue(contact); !categories.empty()) {
        appendVcardProperty("CATEGORIES", categories, out);
      }
      break;
  }
}

void appendVcard(const Contact& contact, VcardVersion version, std::string& out) {
  // An empty identity leaves out both UID and REV.
  appendVcard(contact, version, VcardIdentity{}, out);
}

void appendVcard(const Contact& contact, VcardVersion version, const VcardIdentity& identity, std::string& out) {
  out += "BEGIN:VCARD\r\n";
  out += version == VcardVersion::V4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";
  if (!identity.uid.empty()) appendVcardProperty("UID", identity.uid, out);
  if (!identity.rev.empty()) appendVcardProperty("REV", identity.rev, out);
  for (VcardPart part :
       {VcardPart::FullName, VcardPart::Name, VcardPart::Nickname, VcardPart::Telephone, VcardPart::Cellphone,
        VcardPart::Address, VcardPart::Email, VcardPart::Webpage, VcardPart::Comments, VcardPart::Categories}) {
    appendVcardPart(contact, part, version, out);
  }
  out += "END:VCARD\r\n";
}

void writeVcardFile(const std::string& fileName, const std::vector<Contact>& contacts,
                    const std::vector<VcardIdentity>& identities, VcardVersion version) {
  // Checked before the writer is made, so a mismatch throws without starting on the file.
  if (identities.size() != contacts.size()) throw std::invalid_argument("an identity for each card to write");
  AtomicFileWriter file(fileName);
  std::string card;
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    // appendVcard only appends, so without this the second card would be written with the first
    // one in front of it.
    card.clear();
    appendVcard(contacts[i], version, identities[i], card);
    file.write(card);
  }
  // An exception in the loop leaves before this point, so an incomplete list does not replace the
  // existing file.
  file.commit();
}

}  // namespace tolvane
