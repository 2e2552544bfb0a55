/*
 * Formats the time stamp and text of a log line, and shortens UTF-8 text by counting characters
 * instead of bytes. Nothing is kept between calls.
 */
#include "messaging/log_line.h"

#include <cstdio>
#include <ctime>

namespace tolvane::messaging {

std::string formatLogTimestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Rounds down, not toward zero, so the milliseconds stay within 0 to 999 even before 1970: -0.25
  // s gives second -1 and 750 ms.
  const auto wholeSeconds = floor<seconds>(when);
  const auto millis = duration_cast<milliseconds>(when - wholeSeconds).count();
  const std::time_t time = system_clock::to_time_t(wholeSeconds);
  std::tm local{};
  localtime_r(&time, &local);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d - %02d:%02d:%02d.%03d", local.tm_mday, local.tm_mon + 1,
                local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return buffer;
}

std::string stampLogLine(std::string_view line, std::chrono::system_clock::time_point when) {
  std::string stamped = formatLogTimestamp(when);
  stamped += ' ';
  stamped += line;
  return stamped;
}

std::string cutToCharacters(std::string_view text, std::size_t maxCharacters) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool continuation = (byte & 0xC0) == 0x80;
    if (!continuation) {
      // The cut waits for the next lead byte, so the last counted character keeps its continuation
      // bytes: "aéb" cut to 2 ends before index 3.
      if (characters == maxCharacters) return std::string(text.substr(0, i));
      ++characters;
    }
  }
  return std::string(text);
}

}  // namespace tolvane::messaging
