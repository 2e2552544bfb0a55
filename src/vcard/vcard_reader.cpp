/*
 * Reads vCard text into cards of decoded properties. forEachVcard pulls logical lines from an
 * Unfolder, which joins continuation lines; between BEGIN and END each line goes through
 * parseProperty and then decodeValue, and lands in the card's properties or, on failure, in its
 * skipped list. Joining comes before decoding because an encoded value can run over several
 * physical lines. Backslash escapes stay in the values until splitVcardValue or unescapeVcardText
 * is called on them, as only the consumer knows whether a value is structured.
 */
#include "vcard/vcard_reader.h"

#include <iconv.h>

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

namespace tolvane {
namespace {

// ASCII only and independent of the locale, so bytes from 0x80 up are never altered.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper);
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

// The result is a view into the same characters, valid only as long as they are.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool isUtf8(std::string_view text) {
  // Plain ASCII is valid UTF-8, so the common case needs no decoder.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
  // Stateless makes a character cut off at the end of the text an error; otherwise the decoder
  // would hold its bytes back for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding takes place in this conversion to QString, so it has to come before hasError()
  // although the string itself is not used.
  const QString ignored = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  return !decoder.hasError();
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Soft line breaks are gone by now (joined while unfolding); an '=' that
// starts no escape is kept as written.
std::string decodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '='. "=41" gives 4 * 16 + 1 = 65, the letter A, while "=4" at
    // the end stays as it is.
    if (text[i] == '=' && i + 2 < text.size()) {
      const int high = hexDigit(text[i + 1]);
      const int low = hexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Text in `charset` converted to UTF-8; nothing when the character set is
// unknown or the text is not in it.
std::optional<std::string> toUtf8(std::string_view text, const std::string& charset) {
  iconv_t converter = ::iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // iconv takes a pointer to non-const characters, hence the copy.
  std::string in(text);
  // Four bytes of room for each input byte. If a conversion still did not fit, iconv would report
  // failure and the result would be nothing, not a cut text.
  std::string out(in.size() * 4 + 4, '\0');
  char* inBytes = in.data();
  std::size_t inLeft = in.size();
  char* outBytes = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = ::iconv(converter, &inBytes, &inLeft, &outBytes, &outLeft);
  ::iconv_close(converter);
  // Other return values count inexact conversions and are accepted.
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  // outLeft is the unused room: "Café" in ISO-8859-1 is 4 bytes, gets 20, leaves 15 and so yields
  // 5.
  out.resize(out.size() - outLeft);
  return out;
}

// A content line after unfolding, with the line it started on.
struct LogicalLine {
  std::string text;
  std::uint64_t line = 0;
};

// The part of a content line before its value.
std::string_view headOf(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A colon inside a quoted parameter value does not end the head.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return line.substr(0, i);
  }
  return line;
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char a, char b) { return upper(a) == upper(b); }) != text.end();
}

// Hands out logical lines one at a time. It keeps only a view, so the text must outlive it.
// m_position and m_physicalLine move together: the first is the next unread byte, the second the
// number of lines read so far.
class Unfolder {
public:
  explicit Unfolder(std::string_view text) : m_text(text) {
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_text.remove_prefix(3);
  }

  bool next(LogicalLine& out) {
    std::string_view physical;
    // Skips blank lines up to the first line with content, whose number becomes that of the
    // logical line.
    while (!m_pending && readPhysical(physical)) {
      if (physical.empty()) continue;
      m_pending = true;
      m_current.text.assign(physical);
      m_current.line = m_physicalLine;
    }
    if (!m_pending) return false;
    // The kind decides which following lines belong to this one, so it is set before they are
    // looked at.
    updateKind();
    while (peekPhysical(physical)) {
      if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t')) {
        // Only the one blank that marks the fold is dropped; further blanks belong to the value.
        m_current.text.append(physical.substr(1));
      } else if (m_quotedPrintable && !m_current.text.empty() && m_current.text.back() == '=') {
        m_current.text.pop_back();
        m_current.text.append(physical);
      } else if (m_base64Block && !physical.empty() && physical.find(':') == std::string_view::npos) {
        m_current.text.append(physical);
      } else {
        break;
      }
      // The line was only peeked at so far; it is consumed here once it is known to belong. On a
      // break it stays unread and starts the next logical line.
      readPhysical(physical);
    }
    out = std::move(m_current);
    m_pending = false;
    return true;
  }

private:
  void updateKind() {
    // Only the head is searched, so a value that mentions BASE64 does not switch the mode on.
    const std::string_view head = headOf(m_current.text);
    m_quotedPrintable = containsIgnoringCase(head, "QUOTED-PRINTABLE");
    // 2.1 writes base64 data on the lines after its property, not indented.
    m_base64Block = containsIgnoringCase(head, "BASE64");
  }

  // Reads and then puts both counters back; the view stays valid because it points into m_text.
  bool peekPhysical(std::string_view& line) {
    const std::size_t savedPosition = m_position;
    const std::uint64_t savedLine = m_physicalLine;
    const bool got = readPhysical(line);
    m_position = savedPosition;
    m_physicalLine = savedLine;
    return got;
  }

  bool readPhysical(std::string_view& line) {
    if (m_position >= m_text.size()) return false;
    const std::size_t end = m_text.find_first_of("\r\n", m_position);
    const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
    line = m_text.substr(m_position, stop - m_position);
    m_position = stop;
    // CR and then LF are each taken if there, so CR LF counts as one line end, and so does either
    // one alone.
    if (m_position < m_text.size() && m_text[m_position] == '\r') ++m_position;
    if (m_position < m_text.size() && m_text[m_position] == '\n') ++m_position;
    ++m_physicalLine;
    return true;
  }

  std::string_view m_text;
  std::size_t m_position = 0;
  std::uint64_t m_physicalLine = 0;
  LogicalLine m_current;
  bool m_pending = false;
  bool m_quotedPrintable = false;
  bool m_base64Block = false;
};

bool isEncodingName(std::string_view value) {
  for (std::string_view known : {"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"}) {
    if (equalsIgnoringCase(value, known)) return true;
  }
  return false;
}

void addParameter(std::vector<VcardParameter>& parameters, std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    const std::string_view bare = trimmed(text);
    if (bare.empty()) return;
    // The bare parameters of 2.1 get a name here, so that later lookups need only the one form:
    // CELL becomes TYPE=CELL and BASE64 becomes ENCODING=BASE64.
    parameters.push_back({isEncodingName(bare) ? "ENCODING" : "TYPE", std::string(bare)});
    return;
  }
  const std::string name = upperCase(trimmed(text.substr(0, equals)));
  // Each value of a list on its own, quotes taken off.
  std::string value;
  bool quoted = false;
  auto flush = [&] {
    const std::string_view piece = trimmed(value);
    // Empty items are dropped for TYPE only; another parameter, such as CHARSET=, is kept with an
    // empty value.
    if (!piece.empty() || name != "TYPE") parameters.push_back({name, std::string(piece)});
    value.clear();
  };
  for (char c : text.substr(equals + 1)) {
    if (c == '"') {
      // The quotes themselves are not stored. For names other than TYPE they protect a comma:
      // SORT-AS="Doe,Jane" stays one value.
      quoted = !quoted;
    } else if (c == ',' && (name == "TYPE" || (!quoted && name != "LABEL" && name != "GEO" && name != "TZ"))) {
      // TYPE="voice,home" is written for a list of two as often as TYPE=voice,home.
      flush();
    } else {
      value.push_back(c);
    }
  }
  // Emits the last or only value, which no comma follows.
  flush();
}

// "[group.]NAME[;param...]:value"; nothing when there is no colon or no name.
std::optional<VcardProperty> parseProperty(const LogicalLine& line) {
  const std::string_view text = line.text;
  std::size_t colon = std::string_view::npos;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == ':' && !quoted) {
      // The first unquoted colon ends the head; later ones are part of the value.
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) return std::nullopt;
  VcardProperty property;
  property.line = line.line;
  property.value.assign(text.substr(colon + 1));
  const std::string_view head = text.substr(0, colon);
  // find() gives npos without a ';', and min() turns that into the whole head.
  const std::size_t nameEnd = std::min(head.find(';'), head.size());
  std::string_view name = trimmed(head.substr(0, nameEnd));
  // The last dot counts: "item1.TEL" gives group "item1" and name "TEL".
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    property.group.assign(name.substr(0, dot));
    name.remove_prefix(dot + 1);
  }
  if (name.empty()) return std::nullopt;
  property.name = upperCase(name);
  std::size_t start = nameEnd;
  // start always rests on a ';' and end moves to the next unquoted one or the end of the head. In
  // TEL;TYPE=home start is 3 and end 13, so 9 characters from 4 on are taken. An empty parameter
  // (";;") adds nothing.
  while (start < head.size()) {
    std::size_t end = start + 1;
    bool inQuotes = false;
    while (end < head.size() && (head[end] != ';' || inQuotes)) {
      if (head[end] == '"') inQuotes = !inQuotes;
      ++end;
    }
    addParameter(property.parameters, head.substr(start + 1, end - start - 1));
    start = end;
  }
  return property;
}

// Undoes the transfer encoding and the character set; the problem when the
// value cannot be read as text.
std::optional<std::string> decodeValue(VcardProperty& property) {
  // An empty result means success. This reference points into the parameters or to a constant, so
  // it survives the changes to the value below.
  const std::string& encoding = property.parameter("ENCODING");
  // Base64 data stays as written; a data: address is text like any other.
  if (equalsIgnoringCase(encoding, "B") || equalsIgnoringCase(encoding, "BASE64") ||
      equalsIgnoringCase(property.parameter("VALUE"), "BINARY")) {
    return std::nullopt;
  }
  // Comes before the character set, since the escapes stand for bytes in that character set.
  if (equalsIgnoringCase(encoding, "QUOTED-PRINTABLE")) property.value = decodeQuotedPrintable(property.value);
  const std::string& charset = property.parameter("CHARSET");
  if (!charset.empty() && !equalsIgnoringCase(charset, "UTF-8") && !equalsIgnoringCase(charset, "UTF8")) {
    std::optional<std::string> converted = toUtf8(property.value, charset);
    if (!converted) return "the " + property.name + " text is not in the character set " + charset + " it names";
    property.value = std::move(*converted);
  }
  if (!isUtf8(property.value)) return "the " + property.name + " text is not UTF-8";
  return std::nullopt;
}

// The whole line has to match apart from letter case and blanks around it.
bool isLine(std::string_view line, std::string_view expected) { return equalsIgnoringCase(trimmed(line), expected); }

}  // namespace

bool VcardProperty::hasType(std::string_view type) const {
  return std::any_of(parameters.begin(), parameters.end(), [type](const VcardParameter& parameter) {
    return parameter.name == "TYPE" && equalsIgnoringCase(parameter.value, type);
  });
}

bool VcardProperty::isPreferred() const {
  // A bare PREF is stored as TYPE=PREF and found by hasType; a PREF parameter counts whatever its
  // number.
  return hasType("PREF") || std::any_of(parameters.begin(), parameters.end(),
                                        [](const VcardParameter& parameter) { return parameter.name == "PREF"; });
}

// The first three tests mirror those in decodeValue, which leaves such values undecoded; a change
// to one belongs in both. A data: address is binary here although decodeValue checked it as text.
bool VcardProperty::isBinary() const {
  const std::string& encoding = parameter("ENCODING");
  return equalsIgnoringCase(encoding, "B") || equalsIgnoringCase(encoding, "BASE64") ||
         equalsIgnoringCase(parameter("VALUE"), "BINARY") ||
         equalsIgnoringCase(std::string_view(value).substr(0, 5), "data:");
}

const std::string& VcardProperty::parameter(std::string_view name) const {
  // Static, so that the reference returned for a missing parameter stays valid. Names are compared
  // exactly and must be passed in upper case.
  static const std::string kNone;
  for (const VcardParameter& parameter : parameters) {
    if (parameter.name == name) return parameter.value;
  }
  return kNone;
}

// The handler gets a reference to a card that is overwritten at the next BEGIN, so it must copy
// whatever it keeps.
void forEachVcard(std::string_view text, const std::function<void(const VcardCard&)>& handle) {
  VcardCard card;
  Unfolder lines(text);
  LogicalLine line;
  bool inCard = false;
  while (lines.next(line)) {
    if (isLine(line.text, "BEGIN:VCARD")) {
      // A BEGIN inside an open card also closes it: the unfinished card is handed over with its
      // problem before the new one starts.
      if (inCard) {
        if (card.problem.empty()) card.problem = "the card has no END:VCARD before the next card begins";
        handle(card);
      }
      card = VcardCard{};
      card.line = line.line;
      inCard = true;
      continue;
    }
    if (!inCard) continue;
    if (isLine(line.text, "END:VCARD")) {
      inCard = false;
      handle(card);
      continue;
    }
    std::optional<VcardProperty> property = parseProperty(line);
    if (!property) {
      card.skipped.push_back({line.line, "not a vCard property (a name, then a colon and the value)"});
      continue;
    }
    if (std::optional<std::string> problem = decodeValue(*property)) {
      card.skipped.push_back({line.line, std::move(*problem)});
      continue;
    }
    // Read before the property is moved into the list, where VERSION is kept as well.
    if (property->name == "VERSION") card.version.assign(trimmed(property->value));
    card.properties.push_back(std::move(*property));
  }
  if (inCard) {
    if (card.problem.empty()) card.problem = "the file ends before the card's END:VCARD";
    handle(card);
  }
}

std::vector<VcardCard> readVcards(std::string_view text) {
  std::vector<VcardCard> cards;
  forEachVcard(text, [&cards](const VcardCard& card) { cards.push_back(card); });
  return cards;
}

std::vector<std::string> splitVcardValue(std::string_view value, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // The end of the value acts as a last separator, so an empty value gives one empty piece and
  // "a;" gives "a" and "".
  for (std::size_t i = 0; i <= value.size(); ++i) {
    // Steps over an escaped character so that it cannot split: "Doe\;Jr;Jane" gives "Doe;Jr" and
    // "Jane".
    if (i + 1 < value.size() && value[i] == '\\') {
      ++i;
      continue;
    }
    if (i == value.size() || value[i] == separator) {
      pieces.push_back(unescapeVcardText(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  return pieces;
}

// Must run once per value: a doubled backslash before an n becomes a backslash and an n, which a
// second pass would turn into a line break.
std::string unescapeVcardText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    const char next = value[i + 1];
    if (next == 'n' || next == 'N') {
      out.push_back('\n');
    } else if (next == '\\' || next == ',' || next == ';' || next == ':') {
      out.push_back(next);
    } else {
      out.push_back('\\');
      out.push_back(next);
    }
    ++i;
  }
  return out;
}

}  // namespace tolvane
