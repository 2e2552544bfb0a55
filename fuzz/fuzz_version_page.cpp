// The version page as the check reads it: any body is the current version,
// news, or nothing to tell, and a failed fetch is a failure whatever its body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "update/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvane::update::VersionFinding;
  tolvane::update::FetchResult result;
  result.ok = true;
  result.body.assign(reinterpret_cast<const char*>(data), size);
  const VersionFinding finding = tolvane::update::findVersion(result, "1.0");
  if (finding == VersionFinding::Failed) __builtin_trap();
  if (result.body.empty() != (finding == VersionFinding::Unknown)) __builtin_trap();
  if ((result.body == "1.0") != (finding == VersionFinding::Current)) __builtin_trap();
  result.ok = false;
  result.failure = result.body;
  if (tolvane::update::findVersion(result, "1.0") != VersionFinding::Failed) __builtin_trap();
  return 0;
}
