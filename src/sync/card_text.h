#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/contact.h"
#include "store/database.h"

namespace tolvane {

// A server's card as the thirteen fields see it.
struct CardContact {
  ContactTexts texts;
  std::vector<std::string> categories;  // as the card names them
  std::string uid;
};

// The first card of `text`; none when it holds no readable card.
std::optional<CardContact> readCardContact(const std::string& text);

// The fields and the category names (without "General", in any order) as one
// text, to tell whether a contact changed since it was last synced.
std::string contactState(const ContactTexts& texts, std::vector<std::string> categoryNames);
std::string contactState(const Contact& contact);

// A new card (3.0, which every server and phone reads) for a contact that the
// server does not hold yet.
std::string newCardText(const Contact& contact, const std::string& uid);

// `serverText` with only the properties whose part of the contact changed
// rewritten, each keeping its group and parameters (a quoted-printable value
// written anew becomes plain UTF-8), a part the card had no property for
// added before its END, and a part emptied dropped: every other line (a
// phone's birthday, photo, fax number, second email, its own extensions, a
// mapped property left as it was) is written back exactly as it came.
std::string rewrittenCardText(const std::string& serverText, const Contact& contact);

// The UID of each synced contact's card, by the contact's id, for an export
// to give the contact the same one.
std::unordered_map<std::int32_t, std::string> syncedCardUids(Database& database);

// A random UID in the form of a UUID.
std::string newCardUid();

}  // namespace tolvane
