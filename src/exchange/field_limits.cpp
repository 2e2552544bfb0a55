#include "exchange/field_limits.h"

#include <QtGlobal>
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
  // Marked for the windows, which show them translated.
  constexpr std::array<const char*, kContactTextCount> kLabels = {
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Name"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Surname"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Nickname"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Telephone"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Cellphone"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Address"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "City"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "State/Province"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Country"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "ZIP/Postal Code"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Email"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Webpage"),
      QT_TRANSLATE_NOOP("tolvane::FieldLabel", "Comments"),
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
