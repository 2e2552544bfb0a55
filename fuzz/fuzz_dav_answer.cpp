// A server's WebDAV answer as the address book client reads it: either a
// multistatus with its responses, or a refusal that says the answer cannot
// be read. What a response says is taken only from a propstat of status 2xx,
// and every text is trimmed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sync/carddav_client.h"

namespace {

bool trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  return text.empty() ||
         (kBlanks.find(text.front()) == std::string_view::npos && kBlanks.find(text.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolvane::DavAnswer answer;
  try {
    answer = tolvane::readDavAnswer(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const tolvane::SyncError& error) {
    if (error.kind() != tolvane::SyncErrorKind::Protocol) __builtin_trap();
    return 0;
  }
  if (!trimmed(answer.syncToken)) __builtin_trap();
  for (const tolvane::DavEntry& entry : answer.entries) {
    for (const std::string* text :
         {&entry.href, &entry.etag, &entry.displayName, &entry.principalHref, &entry.homeHref}) {
      if (!trimmed(*text)) __builtin_trap();
    }
    if (entry.found) continue;
    if (!entry.etag.empty() || entry.addressData || !entry.displayName.empty() || entry.isCollection ||
        entry.isAddressBook || !entry.principalHref.empty() || !entry.homeHref.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
