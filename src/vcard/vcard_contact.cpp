/*
 * Turns a parsed vCard into a contact's field texts, category names, source records and one-line
 * leftovers. Constructing CardMapper makes one pass over the properties: UID, notes, nicknames and
 * categories are stored at once, while names, phones, addresses, emails and URLs are only
 * remembered by pointer. map() then chooses among the remembered ones, passes those not chosen to
 * m_others and writes that list out in card order. The pointers refer into the VcardCard passed
 * in, so it must stay alive and unchanged until map() returns; the result holds its own strings.
 */
#include "vcard/vcard_contact.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvane {
namespace {

constexpr std::size_t index(ContactField field) { return static_cast<std::size_t>(field); }

// Properties that describe the card itself, not the person: no field needs them.
constexpr std::array<std::string_view, 6> kCardOnly = {"VERSION", "PRODID", "REV", "UID", "KIND", "CLIENTPIDMAP"};

// Skipping empty pieces avoids stray separators: {"Jane", "", "Doe"} with a space gives "Jane
// Doe". A list of empty pieces gives an empty string, which mapName relies on to leave out the
// titles line.
std::string joinNonEmpty(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string joined;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    if (!joined.empty()) joined += separator;
    joined += piece;
  }
  return joined;
}

// A card may leave off trailing pieces, so an index past the end reads as empty: N:Doe;Jane has
// two pieces, and piece(n, 4) gives "".
std::string piece(const std::vector<std::string>& pieces, std::size_t at) {
  return at < pieces.size() ? pieces[at] : std::string();
}

// Changes ASCII a to z only, whatever the locale; the bytes of other UTF-8 characters pass through
// untouched.
std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The value as one text for a line of the rest: structured pieces joined.
std::string restLine(const VcardProperty& property) {
  std::string label = property.name;
  std::vector<std::string> types;
  for (const VcardParameter& parameter : property.parameters) {
    // Values keep the card's spelling, so TEL;TYPE=home,fax gets the label "TEL (home, fax)".
    if (parameter.name == "TYPE") types.push_back(parameter.value);
  }
  if (!types.empty()) label += " (" + joinNonEmpty(types, ", ") + ")";
  if (property.isBinary()) return label + ": not kept (picture or sound data)";
  std::string value;
  // These three are split on the raw value, because an escaped ';' would look like a separator
  // once resolved. splitVcardValue unescapes each piece itself, so no second pass may follow.
  if (property.name == "ADR" || property.name == "N" || property.name == "ORG") {
    value = joinNonEmpty(splitVcardValue(property.value, ';'), ", ");
  } else {
    value = unescapeVcardText(property.value);
  }
  return label + ": " + value;
}

// The text with runs of blanks made one space and none at either end.
std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      // An empty result drops leading blanks and a previous space collapses a run, so at most one
      // trailing blank is left to remove after the loop.
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Whether the display name only spells out the pieces of N, in the order of
// the given names first or of the family name first.
bool isSpelledBy(std::string_view fullName, const std::vector<std::string>& n) {
  const std::string full = squeezed(fullName);
  const std::string family = piece(n, 0);
  const std::string given = joinNonEmpty({piece(n, 1), piece(n, 2)}, " ");
  // For N:Doe;Jane;;Dr.; this accepts "Dr. Jane Doe", "Jane Doe", "Doe Jane" and "Doe, Jane".
  // Letter case matters: "JANE DOE" matches none of them.
  for (const std::string& spelling :
       {joinNonEmpty({piece(n, 3), given, family, piece(n, 4)}, " "), joinNonEmpty({given, family}, " "),
        joinNonEmpty({family, given}, " "), joinNonEmpty({family, given}, ", ")}) {
    if (full == squeezed(spelling)) return true;
  }
  return false;
}

// Preferred ones first, the file's order otherwise.
std::vector<const VcardProperty*> ranked(std::vector<const VcardProperty*> properties) {
  // The vector is taken by value, so the caller's list keeps its order. The front of the result is
  // the first preferred property or, with none preferred, simply the first.
  std::stable_partition(properties.begin(), properties.end(),
                        [](const VcardProperty* property) { return property->isPreferred(); });
  return properties;
}

// A number given as an address ("tel:+1-555-0100") without its scheme.
std::string phoneNumber(const VcardProperty& property) {
  std::string number = unescapeVcardText(property.value);
  const std::string& type = property.parameter("VALUE");
  // Setting bit 0x20 folds an ASCII capital to its small letter, so "URI" and "uri" both match.
  // The length test comes first to keep the index reads in range.
  const bool uri = type.size() == 3 && (type[0] | 0x20) == 'u' && (type[1] | 0x20) == 'r' && (type[2] | 0x20) == 'i';
  if (uri && number.size() >= 4 && (number[0] | 0x20) == 't' && (number[1] | 0x20) == 'e' &&
      (number[2] | 0x20) == 'l' && number[3] == ':') {
    number.erase(0, 4);
  }
  return number;
}

enum class PhoneKind { Cell, Landline, Other };

// A number is a cellphone only when the card says so (4.0 also by "text", a
// number that takes messages), and a landline when it names no kind or only
// voice, home or work; a fax, a pager or a kind not known here is neither.
PhoneKind phoneKind(const VcardProperty& phone) {
  static constexpr std::array<std::string_view, 6> kLandlineTypes = {"VOICE", "HOME", "WORK", "PREF", "MSG", "MAIN"};
  bool cell = false;
  // All TYPE values count: home,cell is a cellphone, but cell,fax is Other, since one unlisted
  // kind returns at once and outweighs a cell seen before it. Without any TYPE the loop leaves
  // cell false, which means a landline.
  for (const VcardParameter& parameter : phone.parameters) {
    if (parameter.name != "TYPE") continue;
    const std::string type = upperCase(parameter.value);
    if (type == "CELL" || type == "TEXT") {
      cell = true;
    } else if (std::find(kLandlineTypes.begin(), kLandlineTypes.end(), type) == kLandlineTypes.end()) {
      return PhoneKind::Other;
    }
  }
  return cell ? PhoneKind::Cell : PhoneKind::Landline;
}

// Serves one card and one call of map(): the contact is moved out at the end and the lists are not
// reset.
class CardMapper {
public:
  explicit CardMapper(const VcardCard& card) {
    for (const VcardProperty& property : card.properties) sort(property);
  }

  VcardContact map() {
    mapName();
    mapPhones();
    mapAddress();
    mapFirst(m_emails, ContactField::Email, VcardPart::Email);
    mapFirst(m_urls, ContactField::Webpage, VcardPart::Webpage);
    // Has to follow the phone, address, email and URL steps, which still add to m_others. Further
    // nicknames and the leftovers of the name are already in rest, so they stand before these
    // lines.
    std::stable_sort(m_others.begin(), m_others.end(),
                     [](const VcardProperty* a, const VcardProperty* b) { return a->line < b->line; });
    for (const VcardProperty* other : m_others) m_contact.rest.push_back(restLine(*other));
    // Sources were recorded as they were processed, a NOTE before the N for instance, so line
    // order is restored here.
    std::sort(m_contact.sources.begin(), m_contact.sources.end(),
              [](const VcardSource& a, const VcardSource& b) { return a.line < b.line; });
    return std::move(m_contact);
  }

private:
  void sort(const VcardProperty& property) {
    const std::string& name = property.name;
    // Stands before the card-only return, which would otherwise drop the UID. The first one that
    // is not empty wins.
    if (name == "UID" && m_contact.uid.empty()) m_contact.uid = unescapeVcardText(property.value);
    if (std::find(kCardOnly.begin(), kCardOnly.end(), name) != kCardOnly.end()) return;
    // Tested before the property names, so that picture or sound data cannot land in a text field.
    if (property.isBinary()) {
      m_others.push_back(&property);
      return;
    }
    if (name == "N") {
      if (m_n == nullptr)
        m_n = &property;
      else
        m_others.push_back(&property);
    } else if (name == "FN") {
      if (m_fn == nullptr) {
        m_fn = &property;
        used(property, VcardPart::FullName);
      }
    } else if (name == "NICKNAME") {
      addNicknames(property);
    } else if (name == "TEL") {
      m_phones.push_back(&property);
    } else if (name == "ADR") {
      m_addresses.push_back(&property);
    } else if (name == "EMAIL") {
      m_emails.push_back(&property);
    } else if (name == "URL") {
      m_urls.push_back(&property);
    } else if (name == "NOTE") {
      std::string& comments = text(ContactField::Comments);
      // Several NOTEs share the one field, each starting on a new line, and each is recorded as a
      // source.
      if (!comments.empty()) comments += '\n';
      comments += unescapeVcardText(property.value);
      used(property, VcardPart::Comments);
    } else if (name == "ORG") {
      // ORG goes to the rest even if mapName borrows it as the name, and is therefore not recorded
      // as a source.
      if (m_org == nullptr) m_org = &property;
      m_others.push_back(&property);
    } else if (name == "CATEGORIES") {
      addCategories(property);
      used(property, VcardPart::Categories);
    } else {
      m_others.push_back(&property);
    }
  }

  std::string& text(ContactField field) { return m_contact.texts[index(field)]; }
  void used(const VcardProperty& property, VcardPart part) { m_contact.sources.push_back({property.line, part}); }

  void addNicknames(const VcardProperty& property) {
    // Asked before the loop, which fills the field. NICKNAME:Al,Bob gives the field "Al" and the
    // rest "NICKNAME: Bob".
    if (text(ContactField::Nickname).empty()) used(property, VcardPart::Nickname);
    for (std::string& nickname : splitVcardValue(property.value, ',')) {
      if (nickname.empty()) continue;
      if (text(ContactField::Nickname).empty()) {
        text(ContactField::Nickname) = std::move(nickname);
      } else {
        m_contact.rest.push_back("NICKNAME: " + nickname);
      }
    }
  }

  void addCategories(const VcardProperty& property) {
    for (std::string& name : splitVcardValue(property.value, ',')) {
      // '#' separates category names in the program's own files.
      name.erase(std::remove(name.begin(), name.end(), '#'), name.end());
      // Trimming follows the removal of '#', since "# Work" shows its leading blank only then.
      const std::size_t first = name.find_first_not_of(" \t");
      if (first == std::string::npos) continue;
      name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
      // Compared exactly, so "Work" and "work" remain two categories.
      if (std::find(m_contact.categories.begin(), m_contact.categories.end(), name) == m_contact.categories.end()) {
        m_contact.categories.push_back(std::move(name));
      }
    }
  }

  // N, else FN split before its last word, else the organisation's name.
  void mapName() {
    if (m_n != nullptr) {
      used(*m_n, VcardPart::Name);
      const std::vector<std::string> n = splitVcardValue(m_n->value, ';');
      text(ContactField::Surname) = piece(n, 0);
      text(ContactField::Name) = joinNonEmpty({piece(n, 1), piece(n, 2)}, " ");
      const std::string titles = joinNonEmpty({piece(n, 3), piece(n, 4)}, ", ");
      if (!titles.empty()) m_contact.rest.push_back("N (prefix, suffix): " + titles);
      // When N holds no name, FN is about to become the name below and must not be repeated in the
      // rest.
      const bool named = !text(ContactField::Name).empty() || !text(ContactField::Surname).empty();
      if (m_fn != nullptr && named && !isSpelledBy(unescapeVcardText(m_fn->value), n)) {
        m_contact.rest.push_back("FN: " + unescapeVcardText(m_fn->value));
      }
    }
    if (!text(ContactField::Name).empty() || !text(ContactField::Surname).empty()) return;
    if (m_fn != nullptr) {
      std::string full = squeezed(unescapeVcardText(m_fn->value));
      // The squeezed text has no blank at either end, so both halves are non-empty: "Maria da
      // Silva" gives Name "Maria da" and Surname "Silva". A single word becomes the Name alone.
      const std::size_t space = full.rfind(' ');
      if (space == std::string::npos) {
        text(ContactField::Name) = full;
      } else {
        text(ContactField::Surname) = full.substr(space + 1);
        text(ContactField::Name) = full.substr(0, space);
      }
    }
    // Also reached when FN is present but blank. Only the first piece of ORG is taken.
    if (text(ContactField::Name).empty() && m_org != nullptr) {
      text(ContactField::Name) = squeezed(piece(splitVcardValue(m_org->value, ';'), 0));
    }
  }

  // Ranked, the first cell number fills Cellphone and the first landline
  // Telephone; every other number stays with the rest.
  void mapPhones() {
    const VcardProperty* cell = nullptr;
    const VcardProperty* landline = nullptr;
    for (const VcardProperty* phone : ranked(m_phones)) {
      const PhoneKind kind = phoneKind(*phone);
      if (kind == PhoneKind::Cell && cell == nullptr) {
        cell = phone;
      } else if (kind == PhoneKind::Landline && landline == nullptr) {
        landline = phone;
      } else {
        m_others.push_back(phone);
      }
    }
    if (cell != nullptr) {
      text(ContactField::MobileTelephone) = phoneNumber(*cell);
      used(*cell, VcardPart::Cellphone);
    }
    if (landline != nullptr) {
      text(ContactField::Telephone) = phoneNumber(*landline);
      used(*landline, VcardPart::Telephone);
    }
  }

  void mapAddress() {
    std::vector<const VcardProperty*> addresses = ranked(m_addresses);
    if (addresses.empty()) return;
    used(*addresses.front(), VcardPart::Address);
    const std::vector<std::string> adr = splitVcardValue(addresses.front()->value, ';');
    // The street is piece 2 and the extended part piece 1, so the order is turned round: ADR:;Flat
    // 2;5 High St gives "5 High St, Flat 2".
    text(ContactField::Address) = joinNonEmpty({piece(adr, 2), piece(adr, 1)}, ", ");
    text(ContactField::City) = piece(adr, 3);
    text(ContactField::StateProvince) = piece(adr, 4);
    text(ContactField::Zip) = piece(adr, 5);
    text(ContactField::Country) = piece(adr, 6);
    if (!piece(adr, 0).empty()) m_contact.rest.push_back("ADR (post office box): " + piece(adr, 0));
    // begin() + 1 is valid because an empty list has already returned.
    m_others.insert(m_others.end(), addresses.begin() + 1, addresses.end());
  }

  void mapFirst(const std::vector<const VcardProperty*>& properties, ContactField field, VcardPart part) {
    std::vector<const VcardProperty*> ordered = ranked(properties);
    if (ordered.empty()) return;
    text(field) = unescapeVcardText(ordered.front()->value);
    used(*ordered.front(), part);
    m_others.insert(m_others.end(), ordered.begin() + 1, ordered.end());
  }

  VcardContact m_contact;
  const VcardProperty* m_n = nullptr;
  const VcardProperty* m_fn = nullptr;
  const VcardProperty* m_org = nullptr;
  std::vector<const VcardProperty*> m_phones;
  std::vector<const VcardProperty*> m_addresses;
  std::vector<const VcardProperty*> m_emails;
  std::vector<const VcardProperty*> m_urls;
  // Waits to become lines of the rest; in no dependable order until map() sorts it.
  std::vector<const VcardProperty*> m_others;
};

}  // namespace

VcardContact contactFromVcard(const VcardCard& card) { return CardMapper(card).map(); }

}  // namespace tolvane
