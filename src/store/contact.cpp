/*
 * Hands a contact's texts to wipe() by reference, not as copies.
 */
#include "store/contact.h"

#include "common/secure.h"

namespace tolvane {

void Contact::wipeTexts() {
  for (std::string& text : m_texts) wipe(text);
}

}  // namespace tolvane
