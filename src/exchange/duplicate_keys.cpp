#include "exchange/duplicate_keys.h"

#include <QString>

namespace tolvane {

namespace {

// `text` with every run of blanks made one space and none kept at either
// end, each other byte passed through `map`.
template <typename Map>
std::string squeezeBlanks(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(map(c));
  }
  return out;
}

}  // namespace

std::string foldForComparison(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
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

DuplicateKeys duplicateKeys(const ContactTexts& texts) {
  DuplicateKeys keys;
  keys.email = foldForComparison(texts[static_cast<std::size_t>(ContactField::Email)]);
  const std::string& cell = texts[static_cast<std::size_t>(ContactField::MobileTelephone)];
  for (char c : cell) {
    if ((c >= '0' && c <= '9') || (c == '+' && keys.cellphone.empty())) keys.cellphone.push_back(c);
  }
  // A number of a digit or two is no one's cellphone.
  if (keys.cellphone.size() < 4) keys.cellphone.clear();
  const std::string name = foldForComparison(texts[static_cast<std::size_t>(ContactField::Name)]);
  const std::string surname = foldForComparison(texts[static_cast<std::size_t>(ContactField::Surname)]);
  if (!name.empty() || !surname.empty()) keys.fullName = name + '\x1F' + surname;
  return keys;
}

}  // namespace tolvane
