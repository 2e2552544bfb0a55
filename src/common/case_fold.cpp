#include "common/case_fold.h"

#include <QChar>
#include <QList>
#include <QString>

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

// The letter without its marks (its canonical decomposition, followed to the
// end, with the combining marks left out), case-folded.
void appendFoldedCodePoint(char32_t codePoint, std::string& out) {
  if (isMark(codePoint)) return;
  if (QChar::decompositionTag(codePoint) == QChar::Canonical) {
    const QString parts = QChar::decomposition(codePoint);
    for (char32_t part : parts.toUcs4()) appendFoldedCodePoint(part, out);
    return;
  }
  appendUtf8(QChar::toCaseFolded(codePoint), out);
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
    appendFoldedCodePoint(character->codePoint, out);
    i += character->length;
  }
}

std::string foldCase(std::string_view text) {
  std::string folded;
  appendFoldedCase(text, folded);
  return folded;
}

}  // namespace tolvane
