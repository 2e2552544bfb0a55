/*
 * Compares category names and folds them for comparison, both regardless of letter case; text
 * passes through QString for Unicode rules, except that foldedName handles pure ASCII itself.
 */
#include "store/category.h"

#include <QString>
#include <algorithm>

namespace tolvane {

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                          QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

bool isGeneralCategory(std::string_view name) { return sameNameIgnoringCase(name, kGeneralCategoryName); }

std::string foldedName(std::string_view name) {
  // Bytes from 0x80 up belong to multi-byte UTF-8 characters. An empty name counts as ASCII.
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // Folding plain ASCII only lowers its capitals.
    std::string folded(name);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
  }
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

}  // namespace tolvane
