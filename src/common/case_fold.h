#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Appends `text` to `out` with every letter in its case-folded form (the
// Unicode simple case folding), so that two texts that differ only in letter
// case come out equal, "Émilie" and "éMILIE" as well as "Anna" and "ANNA".
// Bytes that are not well-formed UTF-8 are copied as they are.
void appendFoldedCase(std::string_view text, std::string& out);
std::string foldCase(std::string_view text);

}  // namespace tolvane
