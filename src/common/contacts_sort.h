#pragma once

#include <string_view>

namespace tolvane {

// Order of two texts of the contacts list's sort column: byte by byte, with
// only the ASCII letters a-z folded to upper case, so bytes beyond ASCII keep
// their code and sort after every ASCII letter. A prefix comes first.
// Negative, zero or positive; the sign is inverted when `ascending` is false.
int compareContactTexts(std::string_view left, std::string_view right, bool ascending);

}  // namespace tolvane
