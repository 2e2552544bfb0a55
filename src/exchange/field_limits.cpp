/*
 * Applies two kinds of length rule to contact fields. The byte rule refuses a value:
 * importByteLimit picks the limit, and the functions that word a reason return an empty text when
 * the value fits, so callers test the text and need no separate flag. The character rule shortens
 * instead: fieldCharacterLimit gives the number and cutToCharacters trims the text in place.
 */
#include "exchange/field_limits.h"

#include <QtGlobal>
#include <algorithm>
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

std::size_t importByteLimit(ContactField field) {
  return field == ContactField::Comments ? kImportCommentsBytes : kImportFieldBytes;
}

namespace {

// Prints a whole number of MiB as MiB and the rest as KiB, rounded down: 65536 gives "64 KiB" and
// 1048576 gives "1 MiB". A limit that is no multiple of 1024 would be shown too small.
std::string kibibytes(std::size_t bytes) {
  return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " MiB"
                                    : std::to_string(bytes / 1024) + " KiB";
}

bool anyLongerThan(const std::vector<std::string>& texts, std::size_t limit) {
  return std::any_of(texts.begin(), texts.end(), [limit](const std::string& text) { return text.size() > limit; });
}

}  // namespace

std::string overlongFieldReason(ContactField field, std::size_t bytes) {
  // A value of exactly the limit fits: 65536 bytes pass in a field other than Comments, 65537 do
  // not.
  if (bytes <= importByteLimit(field)) return {};
  return std::string("the ") + fieldLabel(field) + " field is longer than " + kibibytes(importByteLimit(field)) +
         ", the most an import takes";
}

std::string overlongImportReason(const ContactTexts& texts, const std::vector<std::string>& categories,
                                 const std::vector<std::string>& rest) {
  // The index doubles as the field, so the texts must stand in the order of ContactField. The
  // first overlong one ends the search, and later ones go unreported.
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    std::string reason = overlongFieldReason(static_cast<ContactField>(i), texts[i].size());
    if (!reason.empty()) return reason;
  }
  if (anyLongerThan(categories, kImportFieldBytes)) {
    return "a category name is longer than " + kibibytes(kImportFieldBytes) + ", the most an import takes";
  }
  if (anyLongerThan(rest, kImportValueBytes)) {
    return "a value without a field is longer than " + kibibytes(kImportValueBytes) + ", the most an import takes";
  }
  return {};
}

std::string overlongCellReason(std::uint64_t cell) {
  return "cell " + std::to_string(cell) + " is longer than " + kibibytes(kImportValueBytes) +
         ", the most an import takes";
}

// The labels are looked up by the field's value, so their order must follow ContactField. The text
// returned is the English one, not yet translated.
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
  // A character takes at least one byte, so a text with no more bytes than the limit needs no
  // count.
  if (limit == 0 || text.size() <= limit) return false;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. With a limit of
    // 2, "aéb" (61 C3 A9 62) reaches the count of 2 at index 3 and is cut there, which keeps both
    // bytes of "é".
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
