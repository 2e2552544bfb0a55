#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/contact.h"

namespace tolvane::messaging {

// A message text may name contact fields in braces, such as {Name} or {ZIP}:
// the names the contact window shows, without spaces or signs, in any letter
// case. "{{" and "}}" stand for a literal brace; any other brace that does
// not open a name is kept as it is.

// The field a name stands for, or nothing for a name no field has.
std::optional<ContactField> fieldNamed(std::string_view name);

// The field names `text` uses, as written, in order of first use.
struct FieldNames {
  std::vector<std::string> known;
  std::vector<std::string> unknown;
  bool any() const { return !known.empty() || !unknown.empty(); }
};
FieldNames fieldNamesIn(std::string_view text);

// `text` with every field name replaced by the contact's value, inserted as
// it is and never read again; the braces "{{" and "}}" made single.
// `emptyFields` (when given) is set when a named field of the contact is
// empty. Unknown names are kept as written: check them with fieldNamesIn.
std::string fillFields(std::string_view text, const ContactTexts& contact, bool* emptyFields = nullptr);

// "Unknown field {Foo}, {Bar} in the subject." and the like, for the names
// refused; empty when there are none.
std::string unknownFieldsText(const std::vector<std::string>& names, std::string_view where);

// Why one recipient cannot get the texts filled with its fields: a value put a
// line break or NUL into the subject, where the header would end, or a NUL
// into the message. Empty when it can; the send then goes to the others. The
// one check of the window's preview, tolvane-cli and the send itself.
std::string filledTextProblem(std::string_view subject, std::string_view text);

// A text of a send and where it stands ("the subject", "the message").
struct MessagePart {
  std::string_view text;
  std::string_view where;
};

// Why a send of these texts is refused, naming the field: a name no field
// has, or, when one message goes to every recipient at once, any field at
// all. Empty when the send may go.
std::string fieldsRefusal(const std::vector<MessagePart>& parts, bool oneMessageToAll);

}  // namespace tolvane::messaging
