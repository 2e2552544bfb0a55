#include "exchange/duplicate_keys.h"

#include <QString>

namespace tolvane {

namespace {

// `text` with every run of blanks made one space and none kept at either
// end, each other byte passed through `map`.
template <typename Map>
std::string squeezeBlanks(std::string_view text, Map map) {
  // Never longer than the text: a space is written only for a blank taken.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = length != 0;
      continue;
    }
    if (space) out[length++] = ' ';
    space = false;
    out[length++] = map(c);
  }
  out.resize(length);
  return out;
}

}  // namespace

std::string foldForComparison(std::string_view text) {
  unsigned char high = 0;
  for (char c : text) high |= static_cast<unsigned char>(c);
  if (high < 0x80) {
    // Plain text needs no decomposition: lower case in the same pass.
    return squeezeBlanks(text, [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  }
  const QString decomposed =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).normalized(QString::NormalizationForm_KD);
  QString bare;
  bare.reserve(decomposed.size());
  for (QChar c : decomposed) {
    if (!c.isMark()) bare.append(c);
  }
  // Simple case folding leaves the sharp s, which full folding makes "ss".
  const std::string folded = bare.toCaseFolded().replace(QChar(0xDF), QStringLiteral("ss")).toStdString();
  return squeezeBlanks(folded, [](char c) { return c; });
}

DuplicateKeys duplicateKeysOfFoldedNames(std::string_view email, std::string_view cellphone,
                                         std::string_view foldedName, std::string_view foldedSurname) {
  DuplicateKeys keys;
  keys.email = foldForComparison(email);
  for (char c : cellphone) {
    if ((c >= '0' && c <= '9') || (c == '+' && keys.cellphone.empty())) keys.cellphone.push_back(c);
  }
  // A number of a digit or two is no one's cellphone.
  if (keys.cellphone.size() < 4) keys.cellphone.clear();
  if (!foldedName.empty() || !foldedSurname.empty()) {
    keys.fullName.reserve(foldedName.size() + 1 + foldedSurname.size());
    keys.fullName += foldedName;
    keys.fullName += '\x1F';
    keys.fullName += foldedSurname;
  }
  return keys;
}

DuplicateKeys duplicateKeys(const ContactTexts& texts) {
  auto text = [&texts](ContactField field) -> const std::string& { return texts[static_cast<std::size_t>(field)]; };
  return duplicateKeysOfFoldedNames(text(ContactField::Email), text(ContactField::MobileTelephone),
                                    foldForComparison(text(ContactField::Name)),
                                    foldForComparison(text(ContactField::Surname)));
}

}  // namespace tolvane
