#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string_view>

namespace tolvane {

// Where a text stops being valid UTF-8: the first byte of the offending
// sequence, counted from where reading started (0-based), and its 1-based
// line and byte column. CR, LF and CR LF each end a line.
struct Utf8Fault {
  std::uint64_t offset = 0;
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

// Offset of the first byte that does not start a well-formed UTF-8 sequence
// (overlong forms, surrogates, code points above U+10FFFF and sequences cut
// short by the end of the text are all refused), or nothing when `text` is
// valid.
std::optional<std::size_t> findInvalidUtf8(std::string_view text);

// The same check over the rest of a stream, read a block at a time so a file
// of any size can be checked before anything is taken from it. Throws
// CsvReadError when the stream fails before its end.
std::optional<Utf8Fault> findInvalidUtf8(std::istream& in);

}  // namespace tolvane
