/*
 * Cuts text by moving a view past each separator; "a," leaves an empty view, which becomes the
 * last piece.
 */
#include "csv/split_text.h"

namespace tolvane {

void splitText(std::string_view text, std::vector<std::string>& list, char separator) {
  list.clear();
  if (text.empty()) return;
  for (;;) {
    const auto cut = text.find(separator);
    list.emplace_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return;
    text.remove_prefix(cut + 1);
  }
}

}  // namespace tolvane
