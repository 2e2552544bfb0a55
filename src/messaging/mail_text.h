#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base64.h"

namespace tolvane::messaging {

// A header value carrying UTF-8 text: "=?UTF-8?B?" + Base64 + "?=", on one
// line however long; the empty text gives "=?UTF-8?B??=".
std::string encodedWord(std::string_view text);

// A header value carrying UTF-8 text as encoded words of at most 75
// characters each, folded onto lines of their own (CR LF and a blank between
// them), never splitting a character; the empty text gives "=?UTF-8?B??=".
std::string foldedEncodedWords(std::string_view text);

// Quoted-printable (RFC 2045) of `text`, whose line ends are CR LF: no line
// longer than 76 characters, blanks before a line end and a dot opening a
// line encoded, so the text arrives unchanged through any relay.
std::string encodeQuotedPrintable(std::string_view text);

// The addresses of one address-list entry, which may hold several separated
// by commas or semicolons; each trimmed of blanks, empty pieces dropped.
std::vector<std::string> splitAddressList(std::string_view entry);

// True for something that can stand in a header and an SMTP envelope as
// local@domain: no blanks, control bytes or characters that would end or
// split an address there.
bool isPlausibleAddress(std::string_view address);

// The first address of an address-list entry that a send would refuse (see
// isPlausibleAddress); nothing when the send takes every one. The contact
// window and tolvane-cli check an email field with it as it is saved.
std::optional<std::string> firstRefusedAddress(std::string_view entry);

// True when `text` holds CR, LF or NUL, which would end a header line.
bool holdsLineBreakOrNul(std::string_view text);

// The MIME type for a file name by its extension; application/octet-stream
// for one not in the table.
std::string contentTypeForFile(std::string_view fileName);

// Every line end (CR LF, lone LF, lone CR) as CR LF, as mail wants it.
std::string withCrLfLineEnds(std::string_view text);

// RFC 5322 date-time in local time, e.g. "Mon, 15 Dec 2025 14:24:07 +0100".
std::string formatMailDate(std::chrono::system_clock::time_point when);

// A unique "<...@domain>" for the sender's domain.
std::string makeMessageId(std::string_view senderAddress);

// A multipart boundary that no body will hold by chance.
std::string makeBoundary();

struct MailAttachment {
  std::string fileName;  // without its folder
  std::string contentType;
  std::string content;
};

struct MailMessage {
  std::string senderName;
  std::string senderAddress;
  std::string subject;
  std::string body;  // CR LF line ends
  // The header's To addresses; empty when every recipient is a blind copy.
  std::vector<std::string> to;
  std::optional<MailAttachment> attachment;
  std::string date;
  std::string messageId;
  std::string boundary;  // used only with an attachment
};

// The message as it goes into DATA, before dot-stuffing.
std::string buildMessage(const MailMessage& message);

}  // namespace tolvane::messaging
