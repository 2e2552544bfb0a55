// The vCard import's view of a file: every card read and mapped onto the
// fields; each card that reads whole is written again and must read back to
// the same fields (line breaks all become LF, and "General" is not named).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/category.h"
#include "vcard/vcard_contact.h"
#include "vcard/vcard_reader.h"
#include "vcard/vcard_writer.h"

namespace {

std::string withLfBreaks(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const tolvane::VcardCard& card : tolvane::readVcards(text)) {
    const tolvane::VcardContact read = tolvane::contactFromVcard(card);
    if (!card.problem.empty()) continue;
    tolvane::ContactTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = withLfBreaks(read.texts[i]);
    std::vector<tolvane::Category> categories;
    std::vector<std::string> names;
    for (const std::string& name : read.categories) {
      if (name == tolvane::kGeneralCategoryName) continue;
      categories.emplace_back(name);
      names.push_back(name);
    }
    for (tolvane::VcardVersion version : {tolvane::VcardVersion::V4, tolvane::VcardVersion::V3}) {
      std::string written;
      tolvane::appendVcard(tolvane::Contact(texts, categories), version, written);
      const std::vector<tolvane::VcardCard> again = tolvane::readVcards(written);
      if (again.size() != 1 || !again[0].problem.empty()) __builtin_trap();
      const tolvane::VcardContact back = tolvane::contactFromVcard(again[0]);
      if (back.texts != texts || back.categories != names || !back.rest.empty()) __builtin_trap();
    }
  }
  return 0;
}
