#include "sync/card_text.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "vcard/vcard_contact.h"
#include "vcard/vcard_reader.h"
#include "vcard/vcard_writer.h"

namespace tolvane {
namespace {

// The physical lines of `text`, each without its line end.
std::vector<std::string_view> physicalLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool startsWithNoCase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  }
  return true;
}

// The lines of a written card between its VERSION and END.
std::string fieldLines(const Contact& contact, VcardVersion version) {
  std::string card;
  appendVcard(contact, version, card);
  const std::size_t afterVersion = card.find("\r\n", card.find("VERSION:")) + 2;
  const std::size_t end = card.rfind("END:VCARD");
  return card.substr(afterVersion, end - afterVersion);
}

}  // namespace

std::optional<CardContact> readCardContact(const std::string& text) {
  std::vector<VcardCard> cards = readVcards(text);
  if (cards.empty() || !cards.front().problem.empty()) return std::nullopt;
  VcardContact mapped = contactFromVcard(cards.front());
  CardContact contact{std::move(mapped.texts), std::move(mapped.categories), {}};
  for (const VcardProperty& property : cards.front().properties) {
    if (property.name == "UID") {
      contact.uid = property.value;
      break;
    }
  }
  return contact;
}

std::string contactState(const ContactTexts& texts, std::vector<std::string> categoryNames) {
  categoryNames.erase(std::remove(categoryNames.begin(), categoryNames.end(), kGeneralCategoryName),
                      categoryNames.end());
  std::sort(categoryNames.begin(), categoryNames.end());
  categoryNames.erase(std::unique(categoryNames.begin(), categoryNames.end()), categoryNames.end());
  std::string state;
  for (const std::string& text : texts) {
    state += text;
    state.push_back('\x1F');
  }
  for (const std::string& name : categoryNames) {
    state.push_back('\x1E');
    state += name;
  }
  return state;
}

std::string contactState(const Contact& contact) {
  std::vector<std::string> names;
  for (const Category& category : contact.categories()) names.push_back(category.name());
  return contactState(contact.texts(), std::move(names));
}

std::string newCardText(const Contact& contact, const std::string& uid) {
  std::string card;
  appendVcard(contact, VcardVersion::V3, card);
  const std::size_t afterVersion = card.find("\r\n", card.find("VERSION:")) + 2;
  std::string uidLine = "UID:";
  uidLine += uid;
  uidLine += "\r\n";
  card.insert(afterVersion, uidLine);
  return card;
}

std::string rewrittenCardText(const std::string& serverText, const Contact& contact) {
  std::vector<VcardCard> cards = readVcards(serverText);
  if (cards.empty() || !cards.front().problem.empty()) return newCardText(contact, newCardUid());
  const VcardContact mapped = contactFromVcard(cards.front());
  const VcardVersion version = cards.front().version == "4.0" ? VcardVersion::V4 : VcardVersion::V3;
  const std::vector<std::uint64_t>& replaced = mapped.mappedLines;

  // The fields' properties come first, so that they are the ones read back
  // before any further email or number the card keeps.
  const std::vector<std::string_view> lines = physicalLines(serverText);
  std::string out;
  bool inCard = false;
  bool fieldsWritten = false;
  bool dropping = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const bool continuation = !line.empty() && (line.front() == ' ' || line.front() == '\t');
    if (!inCard) {
      if (startsWithNoCase(line, "BEGIN:VCARD")) {
        inCard = true;
        out.append(line);
        out += "\r\n";
      }
      continue;
    }
    if (!continuation) {
      const bool versionLine = startsWithNoCase(line, "VERSION:");
      if (!fieldsWritten && !versionLine) {
        out += fieldLines(contact, version);
        fieldsWritten = true;
      }
      if (startsWithNoCase(line, "END:VCARD")) {
        out.append(line);
        out += "\r\n";
        return out;
      }
      dropping = std::binary_search(replaced.begin(), replaced.end(), static_cast<std::uint64_t>(i + 1));
    }
    if (dropping) continue;
    out.append(line);
    out += "\r\n";
  }
  throw std::invalid_argument("a card without its end");
}

std::string newCardUid() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a card's UID");
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace tolvane
