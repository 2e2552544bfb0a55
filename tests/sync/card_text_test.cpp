/*
 * Checks the conversion between vCard text and contact fields without a server. The main path
 * reads a card with readCardContact, edits its texts, lets rewrittenCardText merge the edited
 * contact into the original card, and reads the result again. Comparisons run on the raw text as
 * well as on the values read back, so a lost line shows even where no contact field holds it.
 * Further tests cover cards made from nothing, the state string that compares contacts, unreadable
 * input, and the addresses checkServerAddress accepts.
 */
#include "sync/card_text.h"

#include <gtest/gtest.h>

#include "sync/carddav_client.h"
#include "vcard/vcard_test_helpers.h"

namespace tolvane {
namespace {

// Fields other than these four stay as a default-constructed ContactTexts has them. Leaving out
// cell stores an empty string.
ContactTexts texts(const std::string& name, const std::string& surname, const std::string& email,
                   const std::string& cell = {}) {
  ContactTexts t;
  t[static_cast<std::size_t>(ContactField::Name)] = name;
  t[static_cast<std::size_t>(ContactField::Surname)] = surname;
  t[static_cast<std::size_t>(ContactField::Email)] = email;
  t[static_cast<std::size_t>(ContactField::MobileTelephone)] = cell;
  return t;
}

// A phone's card with what no field holds: a birthday, a photo, a second
// email, a third number, its own extension (folded) and a
// grouped label.
constexpr const char* kPhoneCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:phone-1\r\n"
    "FN:Anna Berg\r\n"
    "N:Berg;Anna;;;\r\n"
    "EMAIL;TYPE=INTERNET:anna@example.org\r\n"
    "EMAIL;TYPE=INTERNET:anna.work@example.org\r\n"
    "TEL;TYPE=CELL:+46 70 123 45 67\r\n"
    "TEL;TYPE=WORK:+46 8 555 01 00\r\n"
    "TEL;TYPE=HOME:+46 8 555 02 00\r\n"
    "BDAY:1990-05-01\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHR\r\n"
    " ofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAFAAB\r\n"
    "X-PHONE-RINGTONE:Bells\r\n"
    "item1.X-ABLABEL:Gym\r\n"
    "CATEGORIES:Friends,Climbing\r\n"
    "NOTE:Met at the wall\r\n"
    "END:VCARD\r\n";

// The card has two EMAIL lines and three TEL lines, more than the contact's fields hold. Only the
// first address may follow the edit; the second address and the HOME number must come through
// untouched.
TEST(CardText, ALocalEditRewritesOnlyTheFieldsProperties) {
  const std::optional<CardContact> read = readCardContact(kPhoneCard);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->uid, "phone-1");
  EXPECT_EQ(read->categories, (std::vector<std::string>{"Friends", "Climbing"}));

  ContactTexts edited = read->texts;
  // The edit starts from the texts just read, so every field it does not set still equals the
  // card. An empty text counts as a removal, as clearing Comments shows: the NOTE line has to go.
  edited[static_cast<std::size_t>(ContactField::Email)] = "anna@berg.example";
  edited[static_cast<std::size_t>(ContactField::Comments)] = "";
  // Climbing is left out here, so it must leave the CATEGORIES line. General is in the contact but
  // must not reach the card: the categories read back below are Friends alone.
  Contact contact(edited, {Category("General", 1), Category("Friends", 2)});
  const std::string text = rewrittenCardText(kPhoneCard, contact);

  // The continuation line of the photo is searched with its leading space and its line end, so a
  // photo that was unfolded or folded at another column fails here.
  for (const char* kept :
       {"UID:phone-1\r\n", "EMAIL;TYPE=INTERNET:anna.work@example.org\r\n", "TEL;TYPE=HOME:+46 8 555 02 00\r\n",
        "BDAY:1990-05-01\r\n", " ofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAFAAB\r\n",
        "X-PHONE-RINGTONE:Bells\r\n", "item1.X-ABLABEL:Gym\r\n"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " lost from\n" << text;
  }
  for (const char* gone : {"anna@example.org", "NOTE:", "Climbing"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << " kept in\n" << text;
  }
  const std::optional<CardContact> back = readCardContact(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->texts, edited);
  EXPECT_EQ(back->categories, (std::vector<std::string>{"Friends"}));
  // Compares the two forms of contactState, one fed with texts and names, the other with a
  // Contact. Only the Contact has General, so they agree only if General leaves no mark on the
  // state.
  EXPECT_EQ(contactState(back->texts, back->categories), contactState(contact));
}

// Gives a fixture the CRLF line ends of a card on the wire, whichever ends its file has: an LF
// without a CR gets one, an existing CRLF stays single. The test for i == 0 must come first, as a
// leading newline has no character before it to look at.
std::string withCrLf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

// An edit here rewrites only the properties whose value changed, each with
// its parameters and group; every other line of the card stays as it came.
TEST(CardText, AnEditRewritesOnlyTheChangedValues) {
  // Each pair becomes one substitution in the server's text: both sides filled change a line, an
  // empty first side adds one, an empty second side removes one. No pairs at all means the card
  // must come back byte for byte.
  struct Case {
    const char* fixture;
    ContactField field;
    std::string value;
    std::vector<std::pair<std::string, std::string>> replaced;  // lines before and after, "" when none
  };
  // One field can touch several lines: the surname Lund-Berg shows in N and in FN, so that case
  // needs two pairs. The city is the opposite, one component inside ADR whose neighbours must
  // stay.
  const std::vector<Case> cases = {
      // The fax is no cellphone, and stays a fax.
      {"fax_without_cell.vcf", ContactField::Comments, "Called in May", {{"", "NOTE:Called in May"}}},
      // Stored as the cellphone by an earlier reading, the fax is not sent
      // back as one.
      {"fax_without_cell.vcf", ContactField::MobileTelephone, "+1 555 0199", {}},
      {"edited_v40.vcf", ContactField::Comments, "New note", {{"NOTE:Old note", "NOTE:New note"}}},
      {"edited_v40.vcf",
       ContactField::City,
       "Gentofte",
       {{"ADR;TYPE=work:;;Strandvejen 12;Hellerup;;2900;Denmark",
         "ADR;TYPE=work:;;Strandvejen 12;Gentofte;;2900;Denmark"}}},
      {"edited_v40.vcf",
       ContactField::MobileTelephone,
       "+45-20-55-02-00",
       {{"TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+45-20-55-01-99",
         "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+45-20-55-02-00"}}},
      {"edited_v40.vcf", ContactField::Email, "", {{"EMAIL;TYPE=work;PREF=1:maja@holm.example", ""}}},
      {"edited_v30_labels.vcf",
       ContactField::Email,
       "erik.lund@example.org",
       {{"item1.EMAIL;TYPE=HOME:erik@lund.example", "item1.EMAIL;TYPE=HOME:erik.lund@example.org"}}},
      {"edited_v30_labels.vcf",
       ContactField::Surname,
       "Lund-Berg",
       {{"N:Lund;Erik;;;", "N:Lund-Berg;Erik;;;"}, {"FN:Erik Lund", "FN:Erik Lund-Berg"}}},
      {"edited_v30_labels.vcf", ContactField::Nickname, "Ricke", {{"", "NICKNAME:Ricke"}}},
      // A quoted-printable value written anew is plain UTF-8.
      {"v21_quoted_printable.vcf",
       ContactField::Comments,
       "Neu",
       {{"NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Erste Zeile=0D=0Azweite Zeile mit =\r\neinem sehr langen Text",
         "NOTE:Neu"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.value);
    const std::string server = withCrLf(test::vcardFixture(c.fixture));
    const std::optional<CardContact> read = readCardContact(server);
    ASSERT_TRUE(read.has_value());
    ContactTexts edited = read->texts;
    edited[static_cast<std::size_t>(c.field)] = c.value;
    std::vector<Category> categories = {Category("General", 1)};
    // All categories of the card go into the contact, since leaving one out would be a second edit
    // and would alter the CATEGORIES line.
    for (const std::string& name : read->categories) categories.emplace_back(name, 2);
    const std::string text = rewrittenCardText(server, Contact(edited, categories));

    std::string expected = server;
    for (const auto& [before, after] : c.replaced) {
      // An added line has no old text to look for, so END:VCARD marks the place and is put back
      // after it: for the nickname, END:VCARD turns into NICKNAME:Ricke followed by END:VCARD.
      const std::string target = before.empty() ? "END:VCARD\r\n" : before + "\r\n";
      // The target includes the line's CRLF, so a removed line is replaced by nothing at all; a
      // CRLF here would leave a blank line in the card.
      const std::string replacement = after.empty() ? "" : after + "\r\n";
      const std::size_t at = expected.find(target);
      // Has to be an ASSERT: std::string::replace throws when its position is npos.
      ASSERT_NE(at, std::string::npos) << target;
      expected.replace(at, target.size(), before.empty() ? replacement + target : replacement);
    }
    EXPECT_EQ(text, expected);
    const std::optional<CardContact> back = readCardContact(text);
    ASSERT_TRUE(back.has_value());
    // A card left as it was reads back as it did.
    EXPECT_EQ(back->texts, c.replaced.empty() ? read->texts : edited);
  }
}

// No earlier text exists to merge into, so whatever newCardText fails to write is missing from the
// texts read back. The accented name and category also send non-ASCII text through both
// directions.
TEST(CardText, ANewCardReadsBackWithItsUid) {
  Contact contact(texts("Émile", "Zola", "emile@example.org", "+33 6 12 34 56 78"),
                  {Category("General", 1), Category("Écrivains", 2)});
  const std::string uid = newCardUid();
  EXPECT_EQ(uid.size(), 36U);
  const std::optional<CardContact> read = readCardContact(newCardText(contact, uid));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->uid, uid);
  EXPECT_EQ(read->texts, contact.texts());
  EXPECT_EQ(contactState(read->texts, read->categories), contactState(contact));
}

// B, A against A, General, B shows that neither the order nor General counts. In the last
// comparison the categories differ only in order, so the new Zip alone must change the state.
TEST(CardText, TheStateTellsEveryChangeButTheOrderOfCategories) {
  const ContactTexts base = texts("Anna", "Berg", "anna@example.org");
  const std::string state = contactState(base, {"B", "A"});
  EXPECT_EQ(state, contactState(base, {"A", "General", "B"}));
  EXPECT_NE(state, contactState(base, {"A"}));
  ContactTexts changed = base;
  changed[static_cast<std::size_t>(ContactField::Zip)] = "1";
  EXPECT_NE(state, contactState(changed, {"A", "B"}));
}

// Failure is an empty optional, not an exception, both for no text and for a card that breaks off
// before END:VCARD.
TEST(CardText, UnreadableCardsAreNone) {
  EXPECT_FALSE(readCardContact("").has_value());
  EXPECT_FALSE(readCardContact("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half").has_value());
}

// Plain HTTP passes only when the whole host is loopback. 127.0.0.1.example.org starts with the
// right digits but is an ordinary name, so comparing a prefix would not do. The ftp case shows
// that a loopback host does not make up for another scheme.
TEST(ServerAddress, OnlyHttpsOrLoopbackHttp) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://dav.example.org/", true}, {"http://127.0.0.1:5232/", true},   {"http://localhost:5232/", true},
      {"http://[::1]:5232/", true},       {"http://dav.example.org/", false}, {"http://127.0.0.1.example.org/", false},
      {"ftp://127.0.0.1/", false},        {"not an address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    if (c.accepted) {
      EXPECT_NO_THROW(checkServerAddress(c.url));
    } else {
      // Written out as try and catch because the kind of the error is checked too; ADD_FAILURE is
      // reached only when nothing was thrown.
      try {
        checkServerAddress(c.url);
        ADD_FAILURE() << "accepted";
      } catch (const SyncError& error) {
        EXPECT_EQ(error.kind(), SyncErrorKind::Insecure);
      }
    }
  }
}

}  // namespace
}  // namespace tolvane
