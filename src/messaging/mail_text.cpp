/*
 * Turns a MailMessage into the text of an email: header lines, a quoted-printable body and, with
 * an attachment, a multipart/mixed frame around a Base64 part. buildMessage puts it together from
 * values the message already holds, so the date, message id and boundary have to be made
 * beforehand, and the body must already have CR LF line ends, which withCrLfLineEnds gives. The
 * address helpers work on their own: an entry is split first, then each piece is checked. The only
 * state that changes between calls is a random generator, one per thread.
 */
#include "messaging/mail_text.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>

#include "common/text.h"
#include "common/text_join.h"

namespace tolvane::messaging {
namespace {

// Attachment lines stay well under the 998-byte limit of a mail line.
constexpr std::size_t kBase64LineLength = 76;
// Bytes of text per encoded word: 52 Base64 characters, so that a word with
// its header name or folding blank stays well within 78 characters.
constexpr std::size_t kEncodedWordBytes = 39;

// Changes only A to Z and leaves other bytes alone, so the result does not depend on the locale
// and UTF-8 sequences stay whole.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A file name fit to stand inside quotes in a header as it is.
bool isPlainHeaderText(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A quote would end the quoted value and a backslash would escape the character after it.
    // Control bytes, line breaks among them, and bytes from 0x7F up also send the name to the
    // encoded form.
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

// RFC 2231 form of a parameter value: UTF-8''%XX...
std::string extendedParameter(std::string_view text) {
  std::string encoded = "UTF-8''";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The kept characters need no escape in a parameter value; all others are escaped byte by
    // byte, so "é.txt" becomes UTF-8''%C3%A9.txt.
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      encoded += c;
    } else {
      char escaped[4];
      // Takes the unsigned byte: a negative char would be widened to a number of more than two hex
      // digits and be cut short by the buffer, which holds just "%", two digits and the closing
      // NUL.
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      encoded += escaped;
    }
  }
  return encoded;
}

// Gives the part's headers, each with its CR LF, but not the blank line that ends them;
// buildMessage adds that. The content type is written as it stands.
std::string attachmentHeaders(const MailAttachment& attachment) {
  std::string headers = "Content-Type: " + attachment.contentType;
  if (isPlainHeaderText(attachment.fileName)) {
    headers += "; name=\"" + attachment.fileName + "\"\r\n";
    headers += "Content-Disposition: attachment; filename=\"" + attachment.fileName + "\"\r\n";
  } else {
    // The name goes out twice: as an encoded word in the older name parameter and in RFC 2231 form
    // as filename*, for readers that know only one of them.
    headers += "; name=\"" + encodedWord(attachment.fileName) + "\"\r\n";
    headers += "Content-Disposition: attachment; filename*=" + extendedParameter(attachment.fileName) + "\r\n";
  }
  headers += "Content-Transfer-Encoding: base64\r\n";
  return headers;
}

std::string base64Lines(std::string_view bytes) {
  const std::string flat = encodeBase64(bytes);
  std::string lines;
  // Room for the line ends: two bytes for each full line and two for a shorter last one. 58 bytes
  // give 80 Base64 characters, thus lines of 76 and 4 and 84 bytes in all.
  lines.reserve(flat.size() + flat.size() / kBase64LineLength * 2 + 2);
  for (std::size_t at = 0; at < flat.size(); at += kBase64LineLength) {
    lines.append(flat, at, kBase64LineLength);
    lines += "\r\n";
  }
  return lines;
}

// The separator depends on the text so far, not on the position, so empty items at the front leave
// no separator behind.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

}  // namespace

std::string encodedWord(std::string_view text) { return "=?UTF-8?B?" + encodeBase64(text) + "?="; }

std::string foldedEncodedWords(std::string_view text) {
  if (text.empty()) return encodedWord(text);
  std::string folded;
  while (!text.empty()) {
    // Starts from the full size and backs up to the start of a character. With 38 letters and then
    // "é" (two bytes), byte 39 is a continuation byte, so the first word takes 38 bytes and "é"
    // opens the second.
    std::size_t take = std::min(text.size(), kEncodedWordBytes);
    // Never between a lead byte and its continuation bytes.
    while (take < text.size() && take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
    // Reached when bytes 1 to 39 are all continuation bytes, which valid UTF-8 never has. Cutting
    // at the full size keeps the loop moving; a take of 0 would repeat forever.
    if (take == 0) take = std::min(text.size(), kEncodedWordBytes);
    // Readers drop the blank between neighbouring encoded words, so the fold adds nothing to the
    // decoded text.
    if (!folded.empty()) folded += "\r\n ";
    folded += encodedWord(text.substr(0, take));
    text.remove_prefix(take);
  }
  return folded;
}

std::string encodeQuotedPrintable(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  constexpr std::size_t kMaxLine = 76;
  std::string encoded;
  encoded.reserve(text.size() + text.size() / 8);
  std::size_t lineLength = 0;
  // A piece is one character or one whole escape, so a soft break never splits an escape. At
  // column 72 an escape still fits, ending at 75 with room for the "="; at column 73 the break
  // goes first.
  const auto put = [&](std::string_view piece) {
    // A soft line break keeps every line within its limit, "=" included.
    if (lineLength + piece.size() > kMaxLine - 1) {
      encoded += "=\r\n";
      lineLength = 0;
    }
    encoded += piece;
    lineLength += piece.size();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A CR LF pair is a real line end and is copied as it is. A lone CR or LF does not match here
    // and is escaped below as =0D or =0A.
    if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      encoded += "\r\n";
      lineLength = 0;
      ++i;
      continue;
    }
    // The end of the text counts as a line end too, so a blank in last place is written as =20 or
    // =09 and cannot be stripped on the way.
    const bool lineEndFollows =
        i + 1 == text.size() || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
    const bool blank = byte == ' ' || byte == '\t';
    // A dot opening a line is written encoded, so no relay can take the line for the end of the message.
    const bool leadingDot = byte == '.' && lineLength == 0;
    if ((byte >= 33 && byte <= 126 && byte != '=' && !leadingDot) || (blank && !lineEndFollows)) {
      put(std::string_view(text.data() + i, 1));
    } else {
      // The high four bits give the first digit and the low four the second: "=" is 0x3D and
      // becomes "=3D". The array has no closing NUL, hence the explicit length of 3.
      const char escaped[3] = {'=', kHex[byte >> 4], kHex[byte & 0x0F]};
      put(std::string_view(escaped, 3));
    }
  }
  return encoded;
}

std::vector<std::string> splitAddressList(std::string_view entry) {
  std::vector<std::string> addresses;
  while (true) {
    const auto separator = entry.find_first_of(",;");
    // Without a separator the position is npos, and substr then takes the whole rest; the loop
    // ends after that last piece.
    const std::string_view piece = trim(entry.substr(0, separator), " \t");
    if (!piece.empty()) addresses.emplace_back(piece);
    if (separator == std::string_view::npos) break;
    entry.remove_prefix(separator + 1);
  }
  return addresses;
}

bool isPlausibleAddress(std::string_view address) {
  // The longest address an SMTP path can carry (RFC 5321, 4.5.3.1.3).
  constexpr std::size_t kMaxAddressLength = 254;
  if (address.empty() || address.size() > kMaxAddressLength) return false;
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so addresses with UTF-8 letters are accepted.
    if (byte <= 0x20 || byte == 0x7F) return false;
    if (std::string_view("<>()[]\\,;:\"").find(c) != std::string_view::npos) return false;
  }
  const auto at = address.find('@');
  // Exactly one "@" is required, with at least one character before it. The domain needs no dot:
  // "user@localhost" passes.
  if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos) return false;
  const std::string_view domain = address.substr(at + 1);
  return !domain.empty() && domain.front() != '.' && domain.back() != '.' &&
         domain.find("..") == std::string_view::npos;
}

std::optional<std::string> firstRefusedAddress(std::string_view entry) {
  // The list belongs to this loop, so the address found can be moved out. An entry with no
  // addresses at all refuses nothing.
  for (std::string& address : splitAddressList(entry))
    if (!isPlausibleAddress(address)) return std::move(address);
  return std::nullopt;
}

bool holdsLineBreakOrNul(std::string_view text) {
  // The length is given because a view made from the bare literal would end at the NUL and never
  // look for it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
}

std::string contentTypeForFile(std::string_view fileName) {
  // Keys are in lower case, since the extension is lowered before the comparison. The size must
  // match the number of entries: a spare slot would have an empty key, which a name ending in a
  // dot would match.
  static const std::array<std::pair<std::string_view, std::string_view>, 36> kTypes{{
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"xml", "application/xml"},
      {"json", "application/json"},
      {"rtf", "application/rtf"},
      {"pdf", "application/pdf"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"odt", "application/vnd.oasis.opendocument.text"},
      {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"odp", "application/vnd.oasis.opendocument.presentation"},
      {"zip", "application/zip"},
      {"gz", "application/gzip"},
      {"tar", "application/x-tar"},
      {"7z", "application/x-7z-compressed"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"ics", "text/calendar"},
      {"vcf", "text/vcard"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"mp4", "video/mp4"},
      {"avi", "video/x-msvideo"},
  }};
  // Only the last dot counts, so "data.tar.gz" is looked up as "gz".
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string extension = lowerAscii(fileName.substr(dot + 1));
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

std::string withCrLfLineEnds(std::string_view text) {
  std::string converted;
  converted.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      converted += "\r\n";
      // Skips the LF of a CR LF pair, which would otherwise give a second line end.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      converted += "\r\n";
    } else {
      converted += text[i];
    }
  }
  return converted;
}

std::string formatMailDate(std::chrono::system_clock::time_point when) {
  // Names are written out here: the C library's would follow the user's locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t time = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&time, &local);
  // tm_gmtoff is in seconds east of UTC. The sign is split off first because division and
  // remainder would each carry it: -12600 s is -210 minutes, written as "-0330".
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
  return buffer;
}

namespace {

std::string randomHex() {
  // One generator per thread, seeded at its first use there, so threads can call this at the same
  // time without a lock.
  thread_local std::mt19937_64 random{std::random_device{}()};
  char unique[40];
  std::snprintf(unique, sizeof unique, "%016llx%016llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(random()));
  return unique;
}

}  // namespace

// "=_" cannot occur in quoted-printable text, where "=" is followed by a hex digit or a line end,
// nor in Base64, so neither encoded part can hold the delimiter.
std::string makeBoundary() { return "=_tolvane_" + randomHex(); }

std::string makeMessageId(std::string_view senderAddress) {
  const auto at = senderAddress.rfind('@');
  // A sender without "@" gets a name under .invalid, a top-level domain reserved for names that
  // must not resolve.
  const std::string_view domain = at == std::string_view::npos ? "tolvane.invalid" : senderAddress.substr(at + 1);
  return joinText("<", randomHex(), "@", domain, ">");
}

// Addresses, date, message id and boundary are written as given, so they must hold no line breaks.
// The sender's name and the subject are encoded and may hold any text.
std::string buildMessage(const MailMessage& message) {
  std::string text;
  text += "Date: " + message.date + "\r\n";
  text += "Message-ID: " + message.messageId + "\r\n";
  text += "From: " + foldedEncodedWords(message.senderName) + " <" + message.senderAddress + ">\r\n";
  if (!message.to.empty()) text += "To: " + joined(message.to, ", ") + "\r\n";
  text += "Subject: " + foldedEncodedWords(message.subject) + "\r\n";
  text += "X-Mailer: Tolvane Email Agent\r\n";
  text += "MIME-Version: 1.0\r\n";
  if (!message.attachment) {
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: quoted-printable\r\n";
    text += "\r\n";
    text += encodeQuotedPrintable(message.body);
    return text;
  }
  const std::string delimiter = "--" + message.boundary;
  // The quotes are required: makeBoundary puts "=" into the boundary, which MIME does not allow in
  // an unquoted parameter value.
  text += "Content-Type: multipart/mixed; boundary=\"" + message.boundary + "\"\r\n";
  text += "Content-Transfer-Encoding: 7bit\r\n";
  text += "\r\n";
  text += delimiter + "\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  text += "Content-Transfer-Encoding: quoted-printable\r\n";
  text += "\r\n";
  text += encodeQuotedPrintable(message.body);
  // The line end before a boundary belongs to the boundary, not to the body.
  text += "\r\n" + delimiter + "\r\n";
  text += attachmentHeaders(*message.attachment);
  text += "\r\n";
  // Each Base64 line brings its own CR LF, so the closing delimiter starts on a new line; with
  // empty content the blank line above does the same.
  text += base64Lines(message.attachment->content);
  text += delimiter + "--\r\n";
  return text;
}

}  // namespace tolvane::messaging
