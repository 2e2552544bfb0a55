#include "common/case_fold.h"

#include <QChar>

#include "common/utf8.h"

namespace tolvane {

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
    appendUtf8(QChar::toCaseFolded(character->codePoint), out);
    i += character->length;
  }
}

std::string foldCase(std::string_view text) {
  std::string folded;
  appendFoldedCase(text, folded);
  return folded;
}

}  // namespace tolvane
