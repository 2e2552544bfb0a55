#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// The parts one after another in one new text. Where a literal would be put
// in front of a temporary std::string with operator+, GCC 12 at -O3 misreads
// the insert as an overlapping copy (-Wrestrict); appending avoids that.
template <typename... Parts>
std::string joinText(const Parts&... parts) {
  const std::string_view views[] = {std::string_view(parts)...};
  std::size_t size = 0;
  for (std::string_view view : views) size += view.size();
  std::string text;
  text.reserve(size);
  for (std::string_view view : views) text.append(view);
  return text;
}

}  // namespace tolvane
