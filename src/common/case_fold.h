#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Appends `text` to `out` with every letter in its case-folded form (the
// Unicode simple case folding) and without its accents (the canonical
// decomposition without the combining marks), so that two texts that differ
// only in letter case or accents come out equal: "Émilie", "EMILIE" and
// "émilie", "Zoë" and "zoe". Letters
// without a decomposition become the letters typed for them without those
// keys: "Łukasz" "lukasz", "Øyvind" "oyvind", "Straße" "strasse", "Ærø"
// "aeroe". Every other character, "%", "_" and quotes among
// them, is kept. Bytes that are not well-formed UTF-8 are copied as they are.
void appendFoldedCase(std::string_view text, std::string& out);
std::string foldCase(std::string_view text);

}  // namespace tolvane
