/*
 * Turns contacts into vCard text and back for the sync, and edits a server's card in place. A card
 * is parsed into the contact's fields, the parts that differ from the contact are worked out
 * against that parse, and the original text is then copied line by line with the affected
 * properties swapped, dropped or added. The line numbers from the parser tie the two passes
 * together, so the split into lines here has to count as the parser does. The rest builds
 * comparison strings, fresh cards and UIDs.
 */
#include "sync/card_text.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string_view>

#include "sync/sync_tables.h"
#include "vcard/vcard_contact.h"
#include "vcard/vcard_reader.h"
#include "vcard/vcard_writer.h"

namespace tolvane {
namespace {

// The physical lines of `text`, each without its line end.
std::vector<std::string_view> physicalLines(std::string_view text) {
  // Blank lines are kept as empty entries, since entry i stands for line i + 1 in the parser's
  // numbering. CRLF, a lone CR and a lone LF each end a line: "A\r\n\nB" gives "A", "" and "B".
  // The views point into `text`, which has to outlive them.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// `prefix` has to be given in capitals: just the line's characters are raised to upper case before
// the comparison.
bool startsWithNoCase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  }
  return true;
}

// vCard folding: a line that begins with a space or tab carries on the one before it, without that
// first character.
bool isContinuation(std::string_view line) { return !line.empty() && (line.front() == ' ' || line.front() == '\t'); }

// The part of a property before its value as written, unfolded: its group,
// name and parameters.
std::string headOf(const std::vector<std::string_view>& lines, std::size_t first) {
  // Unfolding comes first because a fold may fall inside the head: "TEL;TYPE=wo" followed by "
  // rk:123" has the head "TEL;TYPE=work".
  std::string text(lines[first]);
  for (std::size_t i = first + 1; i < lines.size() && isContinuation(lines[i]); ++i) text.append(lines[i].substr(1));
  // A colon inside quotes belongs to a parameter's value and does not end the head.
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == ':' && !quoted) return text.substr(0, i);
  }
  return text;
}

// The head again without a transfer encoding or character set, for a value
// written anew as plain UTF-8; nothing when it has neither.
std::optional<std::string> plainHead(const VcardProperty& property) {
  // Copying the old head would label the new value as, say, quoted-printable, and a reader would
  // then decode plain text. With no such parameter the caller keeps the head as the card spells
  // it.
  const bool encoded = std::any_of(property.parameters.begin(), property.parameters.end(),
                                   [](const VcardParameter& p) { return p.name == "ENCODING" || p.name == "CHARSET"; });
  if (!encoded) return std::nullopt;
  std::string head = property.group.empty() ? property.name : property.group + "." + property.name;
  for (const VcardParameter& parameter : property.parameters) {
    if (parameter.name == "ENCODING" || parameter.name == "CHARSET") continue;
    head += ";" + parameter.name + "=" + parameter.value;
  }
  return head;
}

// Escaping comes before joining, so a separator inside a piece stays text while those put between
// pieces still divide them.
std::string joinEscaped(const std::vector<std::string>& pieces, char separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out += escapeVcardText(pieces[i]);
  }
  return out;
}

std::vector<std::string> categoryNames(const Contact& contact) {
  std::vector<std::string> names;
  for (const Category& category : contact.categories()) names.push_back(category.name());
  return names;
}

// What became of the parts of a card's contact: which changed, and the new
// value of a property that gave a changed part.
class CardEdit {
public:
  // The TEL numbers are gathered up front, whatever their type, for changedNumber to search.
  // `before` and `after` are kept by reference and have to outlive this object; `card` is not
  // kept.
  CardEdit(const VcardCard& card, const VcardContact& before, const Contact& after) : m_before(before), m_after(after) {
    for (const VcardProperty& property : card.properties) {
      if (property.name == "TEL") m_numbers.push_back(numberOf(property));
    }
  }

  bool changed(VcardPart part) const {
    switch (part) {
      case VcardPart::FullName:
      case VcardPart::Name:
        // Both name properties hold the two name fields together, so a change of either field
        // rewrites both.
        return changed(ContactField::Name) || changed(ContactField::Surname);
      case VcardPart::Nickname:
        return changed(ContactField::Nickname);
      case VcardPart::Telephone:
        return changedNumber(ContactField::Telephone);
      case VcardPart::Cellphone:
        return changedNumber(ContactField::MobileTelephone);
      case VcardPart::Address:
        return changed(ContactField::Address) || changed(ContactField::City) || changed(ContactField::StateProvince) ||
               changed(ContactField::Zip) || changed(ContactField::Country);
      case VcardPart::Email:
        return changed(ContactField::Email);
      case VcardPart::Webpage:
        return changed(ContactField::Webpage);
      case VcardPart::Comments:
        return changed(ContactField::Comments);
      case VcardPart::Categories:
        // Empty texts leave just the category names in the two strings, so another order, a
        // repeated name or the general category does not count as a change.
        return contactState({}, m_before.categories) != contactState({}, categoryNames(m_after));
    }
    return false;
  }

  // The new value of `property`, which gave `part`; nothing when the
  // property goes.
  std::optional<std::string> value(const VcardProperty& property, VcardPart part) const {
    switch (part) {
      case VcardPart::FullName:
        // Returned even when both name fields are empty, so this property is rewritten and not
        // dropped.
        return escapeVcardText(joined(m_after.name(), m_after.surname()));
      case VcardPart::Name:
        return nameValue(property);
      case VcardPart::Nickname: {
        // The first nickname is the field's; the others stay.
        std::vector<std::string> nicknames = splitVcardValue(property.value, ',');
        // Empty entries before the first real nickname go with it. With ",Bob,Bobby" on the card
        // and "Rob" as the new nickname the result is "Rob,Bobby"; with the nickname cleared it is
        // "Bobby".
        nicknames.erase(nicknames.begin(), std::find_if(nicknames.begin(), nicknames.end(),
                                                        [](const std::string& n) { return !n.empty(); }));
        if (!nicknames.empty()) nicknames.erase(nicknames.begin());
        if (!m_after.nickname().empty()) nicknames.insert(nicknames.begin(), m_after.nickname());
        if (nicknames.empty()) return std::nullopt;
        return joinEscaped(nicknames, ',');
      }
      case VcardPart::Telephone:
        return phoneValue(property, m_after.telephone());
      case VcardPart::Cellphone:
        return phoneValue(property, m_after.mobileTelephone());
      case VcardPart::Address:
        return addressValue(property);
      case VcardPart::Email:
        return textValue(m_after.email());
      case VcardPart::Webpage:
        return textValue(m_after.webpage());
      case VcardPart::Comments:
        return textValue(m_after.comments());
      case VcardPart::Categories: {
        std::string categories = vcardCategoriesValue(m_after);
        if (categories.empty()) return std::nullopt;
        return categories;
      }
    }
    return std::nullopt;
  }

private:
  bool changed(ContactField field) const {
    const auto at = static_cast<std::size_t>(field);
    return m_before.texts[at] != m_after.texts()[at];
  }

  // A number the field had not taken from the card, that the card holds
  // already as another kind (a fax an earlier reading took for a
  // cellphone), is not written again as this kind.
  bool changedNumber(ContactField field) const {
    if (!changed(field)) return false;
    const std::string& number = m_after.texts()[static_cast<std::size_t>(field)];
    // If the field was empty and the contact now holds 555, which the card lists as a fax, nothing
    // changed. If the field held another number before, or no TEL has 555, it did.
    return !m_before.texts[static_cast<std::size_t>(field)].empty() ||
           std::find(m_numbers.begin(), m_numbers.end(), number) == m_numbers.end();
  }

  static std::string numberOf(const VcardProperty& property) {
    // Without its prefix "tel:555" compares equal to "555".
    std::string number = unescapeVcardText(property.value);
    if (startsWithNoCase(number, "TEL:")) number.erase(0, 4);
    return number;
  }

  static std::string joined(const std::string& name, const std::string& surname) {
    if (name.empty() || surname.empty()) return name + surname;
    return name + " " + surname;
  }

  static std::optional<std::string> textValue(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return escapeVcardText(text);
  }

  static std::optional<std::string> phoneValue(const VcardProperty& property, const std::string& number) {
    if (number.empty()) return std::nullopt;
    // The card's own four characters are put back: "tel:111" with the new number 222 becomes
    // "tel:222", in the same spelling, and a plain value stays plain.
    const bool uri = property.value.size() >= 4 && startsWithNoCase(property.value, "TEL:");
    return (uri ? property.value.substr(0, 4) : std::string()) + escapeVcardText(number);
  }

  // Family and given names anew where they changed; the additional names go
  // with the given ones, prefixes and suffixes stay.
  std::string nameValue(const VcardProperty& property) const {
    std::vector<std::string> n = splitVcardValue(property.value, ';');
    // The five components are family, given and additional names, prefixes and suffixes. A shorter
    // value is padded so that the indexes below exist. "Doe;Ann;Marie;Dr." with the name changed
    // to Eve gives "Doe;Eve;;Dr.;".
    n.resize(std::max<std::size_t>(n.size(), 5));
    if (changed(ContactField::Surname)) n[0] = m_after.surname();
    if (changed(ContactField::Name)) {
      n[1] = m_after.name();
      n[2].clear();
    }
    return joinEscaped(n, ';');
  }

  // Street and extended part anew when Address changed; the post office box
  // stays.
  std::optional<std::string> addressValue(const VcardProperty& property) const {
    std::vector<std::string> adr = splitVcardValue(property.value, ';');
    // The seven components are post office box, extended address, street, city, region, postal
    // code and country; padding makes index 6 valid.
    adr.resize(std::max<std::size_t>(adr.size(), 7));
    if (changed(ContactField::Address)) {
      adr[1].clear();
      adr[2] = m_after.address();
    }
    // These four can be written without a test, as an unchanged field gives its old value again.
    // The street needs one, because writing it also clears the extended part.
    adr[3] = m_after.city();
    adr[4] = m_after.stateProvince();
    adr[5] = m_after.zip();
    adr[6] = m_after.country();
    // A post office box alone keeps the property; it goes when nothing at all is left in it.
    if (std::all_of(adr.begin(), adr.end(), [](const std::string& p) { return p.empty(); })) return std::nullopt;
    return joinEscaped(adr, ';');
  }

  const VcardContact& m_before;
  const Contact& m_after;
  std::vector<std::string> m_numbers;
};

// The order in which missing parts are added to a card. A part left out of this list would not be
// added to a card that lacks it, and no error would show it.
constexpr VcardPart kParts[] = {VcardPart::FullName,  VcardPart::Name,      VcardPart::Nickname, VcardPart::Telephone,
                                VcardPart::Cellphone, VcardPart::Address,   VcardPart::Email,    VcardPart::Webpage,
                                VcardPart::Comments,  VcardPart::Categories};

}  // namespace

std::optional<CardContact> readCardContact(const std::string& text) {
  std::vector<VcardCard> cards = readVcards(text);
  // A first card in which the reader found a problem counts as none, even if others follow it.
  if (cards.empty() || !cards.front().problem.empty()) return std::nullopt;
  VcardContact mapped = contactFromVcard(cards.front());
  CardContact contact{std::move(mapped.texts), std::move(mapped.categories), {}};
  for (const VcardProperty& property : cards.front().properties) {
    // The first UID wins, taken without unescaping; a card without one leaves it empty.
    if (property.name == "UID") {
      contact.uid = property.value;
      break;
    }
  }
  return contact;
}

// The result is for comparing, not for parsing. A separator ends each text, so "ab" and "" differ
// from "a" and "b". A string kept from an earlier sync can be compared only while this layout and
// the order of the texts stay the same.
std::string contactState(const ContactTexts& texts, std::vector<std::string> categoryNames) {
  categoryNames.erase(std::remove(categoryNames.begin(), categoryNames.end(), kGeneralCategoryName),
                      categoryNames.end());
  // Sorting has to come before std::unique, which drops only neighbouring duplicates.
  std::sort(categoryNames.begin(), categoryNames.end());
  categoryNames.erase(std::unique(categoryNames.begin(), categoryNames.end()), categoryNames.end());
  std::string state;
  for (const std::string& text : texts) {
    state += text;
    state.push_back('\x1F');
  }
  for (const std::string& name : categoryNames) {
    state.push_back('\x1E');
    state += name;
  }
  return state;
}

std::string contactState(const Contact& contact) {
  std::vector<std::string> names;
  for (const Category& category : contact.categories()) names.push_back(category.name());
  return contactState(contact.texts(), std::move(names));
}

std::string newCardText(const Contact& contact, const std::string& uid) {
  std::string card;
  appendVcard(contact, VcardVersion::V3, card);
  // This counts on appendVcard having written a VERSION line that ends in CRLF; the + 2 steps past
  // that line end, so that the UID gets a line of its own right below.
  const std::size_t afterVersion = card.find("\r\n", card.find("VERSION:")) + 2;
  std::string uidLine = "UID:";
  uidLine += uid;
  uidLine += "\r\n";
  card.insert(afterVersion, uidLine);
  return card;
}

// A known debt: to be split with its own tests; new code stays under the threshold.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
std::string rewrittenCardText(const std::string& serverText, const Contact& contact) {
  std::vector<VcardCard> cards = readVcards(serverText);
  // With no readable card there are no lines to keep, so a whole new card is written, under a new
  // UID.
  if (cards.empty() || !cards.front().problem.empty()) return newCardText(contact, newCardUid());
  const VcardCard& card = cards.front();
  const VcardContact before = contactFromVcard(card);
  // Added parts follow the card's own version; whatever is not 4.0, an older 2.1 included, is
  // treated as 3.0.
  const VcardVersion version = card.version == "4.0" ? VcardVersion::V4 : VcardVersion::V3;
  const CardEdit edit(card, before, contact);

  // What each changed property becomes, by the line it starts on; a part
  // given by several properties (notes, categories) is written to the first.
  std::map<std::uint64_t, std::optional<std::string>> replaced;
  std::vector<VcardPart> written;
  for (const VcardSource& source : before.sources) {
    if (!edit.changed(source.part)) continue;
    const bool first = std::find(written.begin(), written.end(), source.part) == written.end();
    written.push_back(source.part);
    // The lookup itself makes an entry without a value, which means the property is dropped. Of
    // three changed notes the first gets the whole new text and the other two keep their empty
    // entries, so no old note stays beside the new one.
    std::optional<std::string>& value = replaced[source.line];
    if (!first) continue;
    for (const VcardProperty& property : card.properties) {
      if (property.line == source.line) value = edit.value(property, source.part);
    }
  }
  // A changed part the card had no property for gets one.
  std::string added;
  for (VcardPart part : kParts) {
    // An emptied part counts as written although its property is dropped, so it is not added again
    // here.
    if (edit.changed(part) && std::find(written.begin(), written.end(), part) == written.end()) {
      appendVcardPart(contact, part, version, added);
    }
  }

  // Copies the first card and leaves out what stands before its BEGIN or after its END. The
  // content of kept lines is untouched, while their line ends come out as CRLF.
  const std::vector<std::string_view> lines = physicalLines(serverText);
  std::string out;
  bool inCard = false;
  bool dropping = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (!inCard) {
      if (startsWithNoCase(line, "BEGIN:VCARD")) {
        inCard = true;
        out.append(line);
        out += "\r\n";
      }
      continue;
    }
    if (startsWithNoCase(line, "END:VCARD")) {
      out += added;
      out.append(line);
      out += "\r\n";
      return out;
    }
    // A property runs until the next one starts: folded lines, soft line
    // breaks and base64 blocks go with it.
    const auto found = replaced.find(i + 1);
    // Lines the parser skipped count as starts too: otherwise one that follows a replaced property
    // would be dropped as part of it.
    const bool starts = std::any_of(card.properties.begin(), card.properties.end(),
                                    [i](const VcardProperty& property) { return property.line == i + 1; }) ||
                        std::any_of(card.skipped.begin(), card.skipped.end(),
                                    [i](const VcardSkippedLine& skipped) { return skipped.line == i + 1; });
    // On other lines `dropping` keeps its value, so the folds of a replaced property go with it
    // and those of a kept one stay.
    if (starts) dropping = found != replaced.end();
    if (found != replaced.end() && found->second) {
      // Not null after the loop: a value was stored only where a property starting on this line
      // was found.
      const VcardProperty* property = nullptr;
      for (const VcardProperty& candidate : card.properties) {
        if (candidate.line == i + 1) property = &candidate;
      }
      const std::optional<std::string> plain = plainHead(*property);
      appendVcardProperty(plain ? *plain : headOf(lines, i), *found->second, out);
    }
    if (dropping) continue;
    out.append(line);
    out += "\r\n";
  }
  throw std::invalid_argument("a card without its end");
}

std::unordered_map<std::int32_t, std::string> syncedCardUids(Database& database) {
  std::unordered_map<std::int32_t, std::string> uids;
  for (const SyncedCard& card : readSyncedCards(database)) {
    // Cards without a UID are left out, and of two records for one contact the first read is kept.
    if (!card.uid.empty()) uids.emplace(card.contactId, card.uid);
  }
  return uids;
}

std::string newCardUid() {
  unsigned char bytes[16];
  // Failing is better here than a UID that might repeat and make two contacts pass for one.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a card's UID");
  // Marks a version 4 UUID: the high half of byte 6 becomes 4 and the top two bits of byte 8
  // become 10, so 0xAB turns into 0x4B and 0xFF into 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 hyphens and the closing null.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace tolvane
