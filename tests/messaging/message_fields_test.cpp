/*
 * Checks how field names in braces are replaced by a contact's values, and when the texts must not
 * be sent. Templates are judged before filling, by the names they hold and by whether one message
 * goes to all; the filled subject and message are then judged by the characters the values brought
 * in. In both judgements an empty result means the texts may go. The tests share only the contact
 * built by sample(), a new one for each call, so one test can change its contact without affecting
 * another.
 */
#include "messaging/message_fields.h"

#include <gtest/gtest.h>

namespace tolvane::messaging {
namespace {

// The values are positional and must stand in the order of ContactField, because the texts are
// indexed by that enum. The last value holds a field name itself, which would show up as "Åse" if
// filled values were scanned again.
ContactTexts sample() {
  return {"Åse",   "Ødegård", "Ås",   "+47 22 00 00 00", "+47 900 00 000",      "Storgata 1",  "Tromsø",
          "Troms", "Norway",  "9008", "ase@example.no",  "https://ase.example", "likes {Name}"};
}

TEST(MessagingFieldsTest, EveryFieldIsFilledByItsNameInAnyLetterCase) {
  struct Case {
    const char* text;
    const char* filled;
  };
  // Doubled braces stand for one literal brace and are taken from the left: in "{{{Name}}}" the
  // first two give "{", then {Name} gives "Åse", and the last two give "}".
  const std::vector<Case> cases = {
      {"{Name}", "Åse"},
      {"{Surname}", "Ødegård"},
      {"{Nickname}", "Ås"},
      {"{Telephone}", "+47 22 00 00 00"},
      {"{Cellphone}", "+47 900 00 000"},
      {"{Address}", "Storgata 1"},
      {"{City}", "Tromsø"},
      {"{StateProvince}", "Troms"},
      {"{Country}", "Norway"},
      {"{ZIP}", "9008"},
      {"{Email}", "ase@example.no"},
      {"{Webpage}", "https://ase.example"},
      {"{Comments}", "likes {Name}"},  // a value is inserted as text, never filled again
      {"Dear {name} {SURNAME},", "Dear Åse Ødegård,"},
      {"{{Name}} costs {{5}}", "{Name} costs {5}"},
      {"{{{Name}}}", "{Åse}"},
      {"a { b } c", "a { b } c"},  // "{ b }" is a name no field has: kept, and refused at Send
      {"open { and close }", "open { and close }"},
      {"{", "{"},
      {"}", "}"},
      {"{Name", "{Name"},
      {"{}", "{}"},
      {"{Na\nme}", "{Na\nme}"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fillFields(c.text, sample()), c.filled);
  }
}

TEST(MessagingFieldsTest, NamesInTheTextAreKnownOrUnknownAsWritten) {
  struct Case {
    const char* text;
    std::vector<std::string> known;
    std::vector<std::string> unknown;
  };
  // Names are listed in order of first appearance and spelled as written. Only an exact repeat is
  // dropped: {Nmae} twice gives one entry, while {Name} and {name} give two.
  const std::vector<Case> cases = {
      {"Hello", {}, {}},
      {"Hi {Name}, {name} from {City}", {"Name", "name", "City"}, {}},
      {"Hi {Nmae} and {Postcode}, {Nmae}", {}, {"Nmae", "Postcode"}},
      {"{{Nmae}} is a brace, {Zip} a field", {"Zip"}, {}},
      {"{ b }", {}, {" b "}},
      {"{Name", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const FieldNames names = fieldNamesIn(c.text);
    EXPECT_EQ(names.known, c.known);
    EXPECT_EQ(names.unknown, c.unknown);
    EXPECT_EQ(names.any(), !c.known.empty() || !c.unknown.empty());
  }
  // The expected sentence is 49 characters long, so whatever follows it in the result is not
  // compared.
  EXPECT_EQ(unknownFieldsText({"Nmae", "Postcode"}, "the subject").substr(0, 49),
            "Unknown fields {Nmae}, {Postcode} in the subject.");
  EXPECT_EQ(unknownFieldsText({}, "the message"), "");
}

TEST(MessagingFieldsTest, AnEmptyFieldGivesAnEmptyTextAndIsTold) {
  ContactTexts contact = sample();
  contact[static_cast<std::size_t>(ContactField::Nickname)].clear();
  bool empty = false;
  EXPECT_EQ(fillFields("Hi {Nickname}!", contact, &empty), "Hi !");
  EXPECT_TRUE(empty);
  // The flag is still true from the call before, so this also shows that fillFields clears it when
  // no used field is empty.
  EXPECT_EQ(fillFields("Hi {Name}!", contact, &empty), "Hi Åse!");
  EXPECT_FALSE(empty);
  // A field not used does not count, however empty.
  EXPECT_EQ(fillFields("Hi!", contact, &empty), "Hi!");
  EXPECT_FALSE(empty);
}

TEST(MessagingFieldsTest, ASendIsRefusedForAnUnknownNameOrAFieldInOneMessageToAll) {
  struct Case {
    const char* subject;
    const char* body;
    bool toAll;
    std::string refusalStart;  // empty: the send may go
  };
  const std::vector<Case> cases = {
      {"Hi {Name}", "Dear {Surname}", false, ""},
      {"Hi", "Dear all", true, ""},
      {"Hi {{Name}}", "Dear all", true, ""},
      {"Hi {Nmae}", "Dear {Surname}", false, "Unknown field {Nmae} in the subject."},
      {"Hi", "Dear {Surname} {Nmae}", false, "Unknown field {Nmae} in the message."},
      {"Hi {Name}", "Dear all", true, "The field {Name} in the subject is filled per contact"},
      {"Hi", "Dear {city}", true, "The field {city} in the message is filled per contact"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subject) + " / " + c.body);
    const std::string refusal = fieldsRefusal({{c.subject, "the subject"}, {c.body, "the message"}}, c.toAll);
    EXPECT_EQ(refusal.substr(0, c.refusalStart.size()), c.refusalStart);
    // The prefix check above compares two empty strings when refusalStart is empty and would pass
    // for any refusal, so emptiness is compared separately.
    EXPECT_EQ(refusal.empty(), c.refusalStart.empty()) << refusal;
  }
}

// What one contact's values may put into its texts: a line break ends a
// header, so only the subject refuses it; a NUL is refused everywhere.
TEST(MessagingFieldsTest, AFilledTextWithALineBreakInTheSubjectOrANulIsRefusedForItsRecipient) {
  struct Case {
    std::string subject;
    std::string text;
    const char* problem;  // empty when the texts may go
  };
  // Texts with a NUL are built with an explicit length, since a plain literal would end at the
  // NUL: "For Ann" plus the NUL makes 8.
  for (const auto& c : std::vector<Case>{
           {"For Ann", "Dear Ann,\r\nsee you.", ""},
           {"For Ann\nBcc: eve@example.org", "Hi", "a field filled into the subject holds a line break"},
           {"For Ann\r", "Hi", "a field filled into the subject holds a line break"},
           {std::string("For Ann\0", 8), "Hi", "a field filled into the subject holds a NUL character"},
           {"For Ann", std::string("Hi\0there", 8), "a field filled into the message holds a NUL character"},
       }) {
    SCOPED_TRACE(c.subject);
    EXPECT_EQ(filledTextProblem(c.subject, c.text), c.problem);
  }
}

}  // namespace
}  // namespace tolvane::messaging
