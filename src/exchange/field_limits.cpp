#include "exchange/field_limits.h"

#include <array>

namespace tolvane {

std::size_t fieldCharacterLimit(ContactField field) {
  switch (field) {
    case ContactField::Telephone:
    case ContactField::MobileTelephone:
      return 30;
    case ContactField::Zip:
      return 10;
    case ContactField::Comments:
      return 0;
    default:
      return 255;
  }
}

const char* fieldLabel(ContactField field) {
  constexpr std::array<const char*, kContactTextCount> kLabels = {
      "Name",           "Surname", "Nickname",        "Telephone", "Cellphone", "Address",  "City",
      "State/Province", "Country", "ZIP/Postal Code", "Email",     "Webpage",   "Comments",
  };
  return kLabels[static_cast<std::size_t>(field)];
}

bool cutToCharacters(std::string& text, std::size_t limit) {
  if (limit == 0 || text.size() <= limit) return false;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == limit) {
      text.resize(i);
      return true;
    }
    ++characters;
  }
  return false;
}

}  // namespace tolvane
