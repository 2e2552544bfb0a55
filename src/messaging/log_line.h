#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::messaging {

// "dd/mm/yy - hh:nn:ss.zzz" in local time, as the send log shows it.
std::string formatLogTimestamp(std::chrono::system_clock::time_point when);

// A log line as the log shows it: the time stamp, one blank, then `line`.
std::string stampLogLine(std::string_view line, std::chrono::system_clock::time_point when);

// The first `maxCharacters` characters of UTF-8 `text` (a character is a lead
// byte with its continuation bytes, so a cut never splits one).
std::string cutToCharacters(std::string_view text, std::size_t maxCharacters);

}  // namespace tolvane::messaging
