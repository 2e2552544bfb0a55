#include "common/contacts_sort.h"

#include <algorithm>

namespace tolvane {
namespace {

unsigned char foldAsciiLetter(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

int compareAscending(std::string_view left, std::string_view right) {
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char a = foldAsciiLetter(left[i]);
    const unsigned char b = foldAsciiLetter(right[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

}  // namespace

int compareContactTexts(std::string_view left, std::string_view right, bool ascending) {
  const int order = compareAscending(left, right);
  return ascending ? order : -order;
}

}  // namespace tolvane
