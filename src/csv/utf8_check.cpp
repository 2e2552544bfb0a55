#include "csv/utf8_check.h"

#include <cstring>
#include <vector>

#include "common/utf8.h"
#include "csv/csv_reader.h"

namespace tolvane {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

enum class Scan { Valid, Invalid, CutShort };

// Checks `text` up to the first fault; `stop` is where the offending sequence
// starts, or the size of the text when it is valid. A sequence that is sound
// so far but ends with the text is CutShort: more input may complete it.
Scan scanUtf8(std::string_view text, std::size_t& stop) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const Utf8Lead expected = utf8Lead(lead);
    const std::size_t length = expected.length;
    if (length == 0) {
      stop = i;
      return Scan::Invalid;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k == size) {
        stop = i;
        return Scan::CutShort;
      }
      const unsigned char next = bytes[i + k];
      if (next < (k == 1 ? expected.low : 0x80) || next > (k == 1 ? expected.high : 0xBF)) {
        stop = i;
        return Scan::Invalid;
      }
    }
    i += length;
  }
  stop = size;
  return Scan::Valid;
}

struct TextPosition {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  bool previousWasCr = false;

  void advance(std::string_view text) {
    for (const char c : text) {
      if (c == '\r' || (c == '\n' && !previousWasCr)) ++line;
      column = (c == '\r' || c == '\n') ? 1 : column + 1;
      previousWasCr = c == '\r';
    }
  }
};

}  // namespace

std::optional<std::size_t> findInvalidUtf8(std::string_view text) {
  std::size_t stop = 0;
  if (scanUtf8(text, stop) == Scan::Valid) return std::nullopt;
  return stop;
}

std::optional<Utf8Fault> findInvalidUtf8(std::istream& in) {
  std::vector<char> block(kBlockSize);
  std::size_t carried = 0;  // the start of a sequence cut by the block's end
  std::uint64_t blockOffset = 0;
  TextPosition position;
  for (;;) {
    in.read(block.data() + carried, static_cast<std::streamsize>(block.size() - carried));
    if (in.bad() || (in.fail() && !in.eof())) throw CsvReadError("The CSV file could not be read to its end");
    const bool atEnd = in.eof();
    const std::string_view text(block.data(), carried + static_cast<std::size_t>(in.gcount()));

    std::size_t stop = 0;
    const Scan scan = scanUtf8(text, stop);
    position.advance(text.substr(0, stop));
    if (scan == Scan::Invalid || (scan == Scan::CutShort && atEnd)) {
      return Utf8Fault{blockOffset + stop, position.line, position.column};
    }
    if (atEnd) return std::nullopt;
    carried = text.size() - stop;
    std::memmove(block.data(), block.data() + stop, carried);
    blockOffset += stop;
  }
}

}  // namespace tolvane
