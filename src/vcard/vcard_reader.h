#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// One parameter of a property with one value: "TYPE=home,cell" gives two,
// and a bare 2.1 parameter ("CELL", "QUOTED-PRINTABLE") is given its name
// (TYPE or ENCODING). Names are upper case; values as written.
struct VcardParameter {
  std::string name;
  std::string value;
};

// One content line, unfolded and decoded: quoted-printable and base64 undone
// into bytes, and text in another character set converted to UTF-8. The
// backslash escapes are left in `value`, since a structured value is split at
// its unescaped separators first (splitVcardValue).
struct VcardProperty {
  std::string group;  // "item1" of "item1.EMAIL", else empty
  std::string name;   // upper case
  std::vector<VcardParameter> parameters;
  std::string value;
  std::uint64_t line = 0;  // 1-based line where the property starts

  // TYPE=<type> in any spelling and letter case.
  bool hasType(std::string_view type) const;
  // TYPE=pref, PREF=<n> or a bare 2.1 PREF.
  bool isPreferred() const;
  // Picture or sound data: base64 or a data: address.
  bool isBinary() const;
  // The value of the first parameter called `name`, or empty.
  const std::string& parameter(std::string_view name) const;
};

// A line of a card left out, and why.
struct VcardSkippedLine {
  std::uint64_t line = 0;
  std::string reason;
};

// BEGIN:VCARD to END:VCARD. A line that is no property, or whose value cannot
// be read as text, is left out and named in `skipped`; the card keeps the
// others. A card that cannot be read as a whole (its END missing) keeps what
// was read of it and says why in `problem`; reading goes on at the next
// BEGIN:VCARD.
struct VcardCard {
  std::string version;
  std::vector<VcardProperty> properties;
  std::vector<VcardSkippedLine> skipped;
  std::uint64_t line = 0;  // of its BEGIN
  std::string problem;
};

// Reads every card of a file's text: CR LF, LF or CR line ends, an optional
// UTF-8 byte-order mark, folded lines (also where a fold cuts a UTF-8
// character), quoted-printable soft line breaks and 2.1 base64 blocks. A
// value that is not UTF-8 once decoded is a line skipped. Text outside any
// card is ignored.
std::vector<VcardCard> readVcards(std::string_view text);
// The same, one card at a time, for files too large to hold every card.
void forEachVcard(std::string_view text, const std::function<void(const VcardCard&)>& handle);

// The pieces of a structured value between unescaped `separator`s (';' for
// N and ADR, ',' for lists), each with its escapes resolved.
std::vector<std::string> splitVcardValue(std::string_view value, char separator);

// Resolves \\ \, \; \: and \n (or \N, a line break); any other backslash is
// kept as written.
std::string unescapeVcardText(std::string_view value);

}  // namespace tolvane
