#pragma once

#include <string>
#include <string_view>

#include "store/contact.h"

namespace tolvane {

// A text as two people would compare it: letter case and accents folded
// ("Émile" and "EMILE" fold equal), runs of white space made one space, and
// white space at either end dropped.
std::string foldForComparison(std::string_view text);

// The keys two contacts are likely the same person by; empty when the
// contact has nothing to compare by.
struct DuplicateKeys {
  std::string email;      // folded
  std::string cellphone;  // its digits, with a leading "+" kept
  std::string fullName;   // folded name and surname
};
DuplicateKeys duplicateKeys(const ContactTexts& texts);
// The same with the name and surname folded already by foldForComparison,
// for a caller that has folded the same names before.
DuplicateKeys duplicateKeysOfFoldedNames(std::string_view email, std::string_view cellphone,
                                         std::string_view foldedName, std::string_view foldedSurname);

}  // namespace tolvane
