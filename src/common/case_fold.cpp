#include "common/case_fold.h"

#include <QChar>
#include <QList>
#include <QString>
#include <array>

#include "common/utf8.h"

namespace tolvane {
namespace {

bool isMark(char32_t codePoint) {
  switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

// Letters without a decomposition, as people type them on a keyboard without
// those keys: "Łukasz" as "lukasz", "Straße" as "strasse".
const char* typedLetter(char32_t codePoint) {
  switch (codePoint) {
    case U'\u0141':
    case U'\u0142':
      return "l";  // Ł ł
    case U'\u00D8':
    case U'\u00F8':
      return "o";  // Ø ø
    case U'\u00C6':
    case U'\u00E6':
      return "ae";  // Æ æ
    case U'\u0152':
    case U'\u0153':
      return "oe";  // Œ œ
    case U'\u1E9E':
    case U'\u00DF':
      return "ss";  // ẞ ß
    case U'\u0110':
    case U'\u0111':
      return "d";  // Đ đ
    case U'\u00DE':
    case U'\u00FE':
      return "th";  // Þ þ
    case U'\u00D0':
    case U'\u00F0':
      return "d";  // Ð ð
    case U'\u0131':
      return "i";  // ı
    case U'\u014A':
    case U'\u014B':
      return "n";  // Ŋ ŋ
    case U'\u0126':
    case U'\u0127':
      return "h";  // Ħ ħ
    case U'\u0166':
    case U'\u0167':
      return "t";  // Ŧ ŧ
    case U'\u0138':
      return "k";  // ĸ
    default:
      return nullptr;
  }
}

// The letter without its marks (its canonical decomposition, followed to the
// end, with the combining marks left out), case-folded.
void appendFoldedCodePoint(char32_t codePoint, std::string& out) {
  if (isMark(codePoint)) return;
  if (const char* typed = typedLetter(codePoint)) {
    out += typed;
    return;
  }
  if (QChar::decompositionTag(codePoint) == QChar::Canonical) {
    const QString parts = QChar::decomposition(codePoint);
    for (char32_t part : parts.toUcs4()) appendFoldedCodePoint(part, out);
    return;
  }
  appendUtf8(QChar::toCaseFolded(codePoint), out);
}

// The code points of two UTF-8 bytes (Latin, Greek, Cyrillic, Hebrew,
// Arabic) come folded from a table made once: their decomposition goes
// through QString, too slow for a search that folds every text of a million
// contacts.
class TwoByteFolds {
public:
  static constexpr char32_t kFirst = 0x80;
  static constexpr char32_t kEnd = 0x800;

  TwoByteFolds() {
    for (char32_t codePoint = kFirst; codePoint < kEnd; ++codePoint)
      appendFoldedCodePoint(codePoint, m_folds[codePoint - kFirst]);
  }
  const std::string& operator[](char32_t codePoint) const { return m_folds[codePoint - kFirst]; }

private:
  std::array<std::string, kEnd - kFirst> m_folds;
};

const TwoByteFolds& twoByteFolds() {
  static const TwoByteFolds folds;
  return folds;
}

}  // namespace

void appendFoldedCase(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      // Most texts are ASCII; they need no table.
      out.push_back(static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead));
      ++i;
      continue;
    }
    const std::optional<Utf8Char> character = decodeUtf8(text.substr(i));
    if (!character) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    if (character->codePoint < TwoByteFolds::kEnd) {
      out += twoByteFolds()[character->codePoint];
    } else {
      appendFoldedCodePoint(character->codePoint, out);
    }
    i += character->length;
  }
}

std::string foldCase(std::string_view text) {
  std::string folded;
  appendFoldedCase(text, folded);
  return folded;
}

}  // namespace tolvane
