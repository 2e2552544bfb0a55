#include "vcard/vcard_contact.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvane {
namespace {

constexpr std::size_t index(ContactField field) { return static_cast<std::size_t>(field); }

// Properties that describe the card itself, not the person: no field needs them.
constexpr std::array<std::string_view, 6> kCardOnly = {"VERSION", "PRODID", "REV", "UID", "KIND", "CLIENTPIDMAP"};

std::string joinNonEmpty(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string joined;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    if (!joined.empty()) joined += separator;
    joined += piece;
  }
  return joined;
}

std::string piece(const std::vector<std::string>& pieces, std::size_t at) {
  return at < pieces.size() ? pieces[at] : std::string();
}

// The value as one text for a line of the rest: structured pieces joined.
std::string restLine(const VcardProperty& property) {
  std::string label = property.name;
  std::vector<std::string> types;
  for (const VcardParameter& parameter : property.parameters) {
    if (parameter.name == "TYPE") types.push_back(parameter.value);
  }
  if (!types.empty()) label += " (" + joinNonEmpty(types, ", ") + ")";
  if (property.isBinary()) return label + ": not kept (picture or sound data)";
  std::string value;
  if (property.name == "ADR" || property.name == "N" || property.name == "ORG") {
    value = joinNonEmpty(splitVcardValue(property.value, ';'), ", ");
  } else {
    value = unescapeVcardText(property.value);
  }
  return label + ": " + value;
}

// Preferred ones first, the file's order otherwise.
std::vector<const VcardProperty*> ranked(std::vector<const VcardProperty*> properties) {
  std::stable_partition(properties.begin(), properties.end(),
                        [](const VcardProperty* property) { return property->isPreferred(); });
  return properties;
}

// A number given as an address ("tel:+1-555-0100") without its scheme.
std::string phoneNumber(const VcardProperty& property) {
  std::string number = unescapeVcardText(property.value);
  const std::string& type = property.parameter("VALUE");
  const bool uri = type.size() == 3 && (type[0] | 0x20) == 'u' && (type[1] | 0x20) == 'r' && (type[2] | 0x20) == 'i';
  if (uri && number.size() >= 4 && (number[0] | 0x20) == 't' && (number[1] | 0x20) == 'e' &&
      (number[2] | 0x20) == 'l' && number[3] == ':') {
    number.erase(0, 4);
  }
  return number;
}

class CardMapper {
public:
  explicit CardMapper(const VcardCard& card) {
    for (const VcardProperty& property : card.properties) sort(property);
  }

  VcardContact map() {
    mapName();
    mapPhones();
    mapAddress();
    mapFirst(m_emails, ContactField::Email);
    mapFirst(m_urls, ContactField::Webpage);
    std::stable_sort(m_others.begin(), m_others.end(),
                     [](const VcardProperty* a, const VcardProperty* b) { return a->line < b->line; });
    for (const VcardProperty* other : m_others) m_contact.rest.push_back(restLine(*other));
    std::sort(m_contact.mappedLines.begin(), m_contact.mappedLines.end());
    return std::move(m_contact);
  }

private:
  void sort(const VcardProperty& property) {
    const std::string& name = property.name;
    if (std::find(kCardOnly.begin(), kCardOnly.end(), name) != kCardOnly.end()) return;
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
        used(property);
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
      if (!comments.empty()) comments += '\n';
      comments += unescapeVcardText(property.value);
      used(property);
    } else if (name == "CATEGORIES") {
      addCategories(property);
      used(property);
    } else {
      m_others.push_back(&property);
    }
  }

  std::string& text(ContactField field) { return m_contact.texts[index(field)]; }
  void used(const VcardProperty& property) { m_contact.mappedLines.push_back(property.line); }

  void addNicknames(const VcardProperty& property) {
    if (text(ContactField::Nickname).empty()) used(property);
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
      const std::size_t first = name.find_first_not_of(" \t");
      if (first == std::string::npos) continue;
      name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
      if (std::find(m_contact.categories.begin(), m_contact.categories.end(), name) == m_contact.categories.end()) {
        m_contact.categories.push_back(std::move(name));
      }
    }
  }

  void mapName() {
    if (m_n != nullptr) {
      used(*m_n);
      const std::vector<std::string> n = splitVcardValue(m_n->value, ';');
      text(ContactField::Surname) = piece(n, 0);
      text(ContactField::Name) = joinNonEmpty({piece(n, 1), piece(n, 2)}, " ");
      const std::string titles = joinNonEmpty({piece(n, 3), piece(n, 4)}, ", ");
      if (!titles.empty()) m_contact.rest.push_back("N (prefix, suffix): " + titles);
    }
    if (!text(ContactField::Name).empty() || !text(ContactField::Surname).empty() || m_fn == nullptr) return;
    std::string full = unescapeVcardText(m_fn->value);
    const std::size_t end = full.find_last_not_of(" \t");
    if (end == std::string::npos) return;
    full.erase(end + 1);
    full.erase(0, full.find_first_not_of(" \t"));
    const std::size_t space = full.find_last_of(" \t");
    if (space == std::string::npos) {
      text(ContactField::Name) = full;
      return;
    }
    text(ContactField::Surname) = full.substr(space + 1);
    full.erase(full.find_last_not_of(" \t", space) + 1);
    text(ContactField::Name) = full;
  }

  void mapPhones() {
    std::vector<const VcardProperty*> phones = ranked(m_phones);
    auto cell =
        std::find_if(phones.begin(), phones.end(), [](const VcardProperty* phone) { return phone->hasType("CELL"); });
    if (cell != phones.end()) {
      text(ContactField::MobileTelephone) = phoneNumber(**cell);
      used(**cell);
      phones.erase(cell);
      if (!phones.empty()) {
        text(ContactField::Telephone) = phoneNumber(*phones.front());
        used(*phones.front());
        phones.erase(phones.begin());
      }
    } else {
      // In file order: with no number marked as a cellphone, the first two.
      phones = m_phones;
      for (std::size_t i = 0; i < std::min<std::size_t>(2, phones.size()); ++i) used(*phones[i]);
      if (!phones.empty()) text(ContactField::Telephone) = phoneNumber(*phones[0]);
      if (phones.size() > 1) text(ContactField::MobileTelephone) = phoneNumber(*phones[1]);
      phones.erase(phones.begin(),
                   phones.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, phones.size())));
    }
    m_others.insert(m_others.begin(), phones.begin(), phones.end());
  }

  void mapAddress() {
    std::vector<const VcardProperty*> addresses = ranked(m_addresses);
    if (addresses.empty()) return;
    used(*addresses.front());
    const std::vector<std::string> adr = splitVcardValue(addresses.front()->value, ';');
    text(ContactField::Address) = joinNonEmpty({piece(adr, 2), piece(adr, 1)}, ", ");
    text(ContactField::City) = piece(adr, 3);
    text(ContactField::StateProvince) = piece(adr, 4);
    text(ContactField::Zip) = piece(adr, 5);
    text(ContactField::Country) = piece(adr, 6);
    if (!piece(adr, 0).empty()) m_contact.rest.push_back("ADR (post office box): " + piece(adr, 0));
    m_others.insert(m_others.end(), addresses.begin() + 1, addresses.end());
  }

  void mapFirst(const std::vector<const VcardProperty*>& properties, ContactField field) {
    std::vector<const VcardProperty*> ordered = ranked(properties);
    if (ordered.empty()) return;
    text(field) = unescapeVcardText(ordered.front()->value);
    used(*ordered.front());
    m_others.insert(m_others.end(), ordered.begin() + 1, ordered.end());
  }

  VcardContact m_contact;
  const VcardProperty* m_n = nullptr;
  const VcardProperty* m_fn = nullptr;
  std::vector<const VcardProperty*> m_phones;
  std::vector<const VcardProperty*> m_addresses;
  std::vector<const VcardProperty*> m_emails;
  std::vector<const VcardProperty*> m_urls;
  std::vector<const VcardProperty*> m_others;
};

}  // namespace

VcardContact contactFromVcard(const VcardCard& card) { return CardMapper(card).map(); }

}  // namespace tolvane
