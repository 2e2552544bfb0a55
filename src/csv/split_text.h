#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Empties `list` and fills it with the pieces of `text` between occurrences of
// `separator`, each exactly as cut: n separators give n + 1 pieces, and two in
// a row or one at either end give an empty piece. An empty text gives no
// pieces at all.
void splitText(std::string_view text, std::vector<std::string>& list, char separator);

}  // namespace tolvane
