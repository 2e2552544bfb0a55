/*
 * Finds {Field} placeholders in message text, fills them from a contact's texts and words the
 * reasons for refusing a text. One scanner, walk, splits the text into literal pieces and names
 * for both the check (fieldNamesIn) and the filling (fillFields), so the two agree on what counts
 * as a field. fieldsRefusal judges a template before it is filled; filledTextProblem judges the
 * result, since a contact's value can bring in characters the template did not have. An empty
 * string from either means no objection.
 */
#include "messaging/message_fields.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tolvane::messaging {
namespace {

// Keys must be in lower case, because fieldNamed lowers the name it is given before comparing.
constexpr std::array<std::pair<std::string_view, ContactField>, kContactTextCount> kFieldNames{{
    {"name", ContactField::Name},
    {"surname", ContactField::Surname},
    {"nickname", ContactField::Nickname},
    {"telephone", ContactField::Telephone},
    {"cellphone", ContactField::MobileTelephone},
    {"address", ContactField::Address},
    {"city", ContactField::City},
    {"stateprovince", ContactField::StateProvince},
    {"country", ContactField::Country},
    {"zip", ContactField::Zip},
    {"email", ContactField::Email},
    {"webpage", ContactField::Webpage},
    {"comments", ContactField::Comments},
}};

// The longest text between braces taken as a field name; a longer one is
// plain text.
constexpr std::size_t kMaxNameLength = 64;

// Walks `text`, handing literal pieces and field names to the callbacks in
// order.
template <typename Literal, typename Field>
void walk(std::string_view text, Literal literal, Field field) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t brace = text.find_first_of("{}", at);
    if (brace == std::string_view::npos) {
      literal(text.substr(at));
      return;
    }
    literal(text.substr(at, brace - at));
    const char c = text[brace];
    // Doubled braces are tested before a field, so "{{Name}}" gives the plain text "{Name}", while
    // "{{{Name}}}" gives the contact's name in braces.
    if (brace + 1 < text.size() && text[brace + 1] == c) {
      literal(text.substr(brace, 1));
      at = brace + 2;
      continue;
    }
    if (c == '{') {
      // The search also stops at another "{" or a line end, so a stray brace does not swallow a
      // later field: in "{a {Name}" the first brace stays plain text and Name is still found.
      const std::size_t close = text.find_first_of("{}\r\n", brace + 1);
      if (close != std::string_view::npos && text[close] == '}' && close > brace + 1 &&
          close - brace - 1 <= kMaxNameLength) {
        field(text.substr(brace + 1, close - brace - 1));
        at = close + 1;
        continue;
      }
    }
    // A brace that opens no field is passed on alone and the scan resumes right after it, so no
    // text is lost.
    literal(text.substr(brace, 1));
    at = brace + 1;
  }
}

// Compares the spelling as typed, so {Name} and {NAME} are listed separately; the order is that of
// first appearance.
void addOnce(std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

}  // namespace

std::optional<ContactField> fieldNamed(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [known, field] : kFieldNames) {
    if (lower == known) return field;
  }
  return std::nullopt;
}

FieldNames fieldNamesIn(std::string_view text) {
  FieldNames names;
  walk(
      text, [](std::string_view) {},
      [&names](std::string_view name) { addOnce(fieldNamed(name) ? names.known : names.unknown, name); });
  return names;
}

std::string fillFields(std::string_view text, const ContactTexts& contact, bool* emptyFields) {
  std::string filled;
  filled.reserve(text.size());
  if (emptyFields) *emptyFields = false;
  walk(
      text, [&filled](std::string_view piece) { filled += piece; },
      [&](std::string_view name) {
        const auto field = fieldNamed(name);
        if (!field) {
          // An unknown name goes back in with its braces, just as it was typed.
          filled += '{';
          filled += name;
          filled += '}';
          return;
        }
        // The enum value is the index into the contact's texts, so both must keep the same order.
        const std::string& value = contact[static_cast<std::size_t>(*field)];
        if (value.empty() && emptyFields) *emptyFields = true;
        // The value is added without another scan, so braces inside a contact's own text stay as
        // they are.
        filled += value;
      });
  return filled;
}

std::string unknownFieldsText(const std::vector<std::string>& names, std::string_view where) {
  if (names.empty()) return {};
  std::string text = names.size() == 1 ? "Unknown field " : "Unknown fields ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += '{';
    text += names[i];
    text += '}';
  }
  text += " in ";
  text += where;
  // This list is written by hand and has to follow kFieldNames when a field is added or renamed.
  text +=
      ". The fields are {Name}, {Surname}, {Nickname}, {Telephone}, {Cellphone}, {Address}, {City}, "
      "{StateProvince}, {Country}, {ZIP}, {Email}, {Webpage} and {Comments}; {{ and }} give a brace.";
  return text;
}

std::string filledTextProblem(std::string_view subject, std::string_view text) {
  // Only the subject is checked for line breaks, as it becomes a header line; the message text may
  // have them.
  if (subject.find_first_of("\r\n") != std::string_view::npos) {
    return "a field filled into the subject holds a line break";
  }
  if (subject.find('\0') != std::string_view::npos) return "a field filled into the subject holds a NUL character";
  if (text.find('\0') != std::string_view::npos) return "a field filled into the message holds a NUL character";
  return {};
}

// Parts are judged in the order given and the first objection is returned. Within a part an
// unknown field is reported before the conflict with one message to all.
std::string fieldsRefusal(const std::vector<MessagePart>& parts, bool oneMessageToAll) {
  for (const MessagePart& part : parts) {
    const FieldNames names = fieldNamesIn(part.text);
    if (!names.unknown.empty()) return unknownFieldsText(names.unknown, part.where);
    if (oneMessageToAll && !names.known.empty()) {
      std::string text = "The field {" + names.known.front() + "} in ";
      text += part.where;
      text +=
          " is filled per contact, but one email to all is one message: choose one email per contact, or "
          "remove the field.";
      return text;
    }
  }
  return {};
}

}  // namespace tolvane::messaging
