/*
 * Checks how a card read by readVcards is turned into a contact's texts, its categories and the
 * leftover `rest` lines by contactFromVcard. The first test runs whole fixture files in the styles
 * of different producers and compares all three parts. The others build small cards in place,
 * wrapping a few property lines in BEGIN and END, to pin single rules about phones, names, notes
 * and categories. What has no field of its own is expected in `rest` as a labelled line, so that
 * the user can still see it.
 */
#include "vcard/vcard_contact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcard/vcard_reader.h"
#include "vcard_test_helpers.h"

namespace tolvane {
namespace {

// What one fixture must give. `texts` is positional, in the order of ContactField, so a text in
// the wrong slot means the wrong field.
struct Expected {
  const char* fixture;
  ContactTexts texts;
  std::vector<std::string> categories;
  std::vector<std::string> rest;
};

// Some literals are split after a hex escape because the next letter is itself a hex digit: "\x9F"
// followed directly by "e" would be read as one longer escape.
TEST(VcardContact, EachProducerStyleMapsOntoTheFields) {
  // Fields: name, surname, nickname, telephone, cellphone, address, city,
  // state/province, country, ZIP, email, webpage, comments.
  const std::vector<Expected> cases = {
      {"v21_quoted_printable.vcf",
       {"J\xC3\xBCrgen", "M\xC3\xBCller", "", "+49 30 1234567", "+49 170 7654321",
        "Stra\xC3\x9F"
        "e des 17. Juni 1",
        "Berlin", "", "Deutschland", "10623", "juergen@example.de", "",
        "Erste Zeile\r\nzweite Zeile mit einem sehr langen Text"},
       {},
       {"TEL (WORK): +49 30 999"}},
      {"v30_grouped.vcf",
       {"Siobh\xC3\xA1n Mary", "O'Brien", "Shiv", "+353 1 555 0101", "+353 87 555 0199",
        "1 Quay St; Rear, Suite 4, Floor 2", "Galway", "Connacht", "Ireland", "H91", "s.obrien@work.example",
        "https://obrien.example/", "Likes tea, not coffee; ask first.\nSecond line"},
       {"Work", "Book club"},
       {"NICKNAME: Vonnie", "N (prefix, suffix): Dr.", "EMAIL (INTERNET): siobhan@home.example",
        "X-ABLABEL: _$!<Work>!$_", "X-ABADR: ie", "BDAY: 1980-02-29", "ORG: Galway Widgets, Sales"}},
      {"v40_all.vcf",
       {"Ana Luc\xC3\xAD"
        "a",
        "Garc\xC3\xAD"
        "a",
        "Anita", "+34-91-555-0100", "+34-600-555-0199", "Calle Mayor 5, Piso 3", "Madrid", "Comunidad de Madrid",
        "Espa\xC3\xB1"
        "a",
        "28013", "ana.garcia@example.es", "https://ana.example.es/", "Cumplea\xC3\xB1os en mayo, llamar antes."},
       {"Familia", "Amigos \xC3\xADntimos"},
       {"EMAIL (home): ana@casa.example", "PHOTO: not kept (picture or sound data)"}},
      {"folded_utf8.vcf",
       {"Zo\xC3\xAB",
        "Lef\xC3\xAB"
        "vre",
        "", "", "", "", "", "", "", "", "", "",
        "Un texte assez long pour \xC3\xAAtre pli\xC3\xA9 au milieu d'un caract\xC3\xA8re."},
       {},
       {}},
      // No number is marked as a cellphone: the fax and the pager are kept
      // aside, not taken for one.
      {"fax_without_cell.vcf",
       {"Paula", "Nystr\xC3\xB6m", "", "+1 555 0100", "", "", "", "", "", "", "paula@example.org", "", ""},
       {},
       {"TEL (FAX, WORK): +1 555 0199", "TEL (PAGER): +1 555 0142"}},
      // Only the organisation names the card.
      {"org_only.vcf",
       {"Lindqvist Bygg AB", "", "", "+46 8 555 0100", "", "", "", "", "", "", "info@lindqvist.example", "", ""},
       {},
       {"ORG: Lindqvist Bygg AB, Sales"}},
      {"no_n.vcf", {"Mary Ann van", "Dyke", "", "", "", "", "", "", "", "", "mary@example.org", "", ""}, {}, {}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::vector<VcardCard> cards = readVcards(test::vcardFixture(c.fixture));
    // An assertion, not an expectation, because the lines below index the first card.
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].problem, "");
    const VcardContact contact = contactFromVcard(cards[0]);
    // All the fields are compared at once, so a text that strays into a field meant to stay blank
    // fails too.
    EXPECT_EQ(contact.texts, c.texts);
    EXPECT_EQ(contact.categories, c.categories);
    EXPECT_EQ(contact.rest, c.rest);
  }
}

TEST(VcardContact, PhonesNameAndCategoriesInTheirEdgeCases) {
  struct Case {
    const char* what;
    std::string properties;
    ContactField field;
    std::string expected;
  };
  // A number is a cellphone when its type is cell or text and it is not also a fax. The telephone
  // is the first number that is neither a cellphone, a fax nor of an unknown kind, so
  // "TEL;TYPE=fax:1" is passed over and the work number 2 is taken. Among cell numbers the
  // preferred one wins over the earlier one: 2 before 1.
  const std::vector<Case> cases = {
      {"no cellphone without a cell number", "TEL:1\nTEL;TYPE=work:2\nTEL:3\n", ContactField::MobileTelephone, ""},
      {"a fax is no telephone either", "TEL;TYPE=fax:1\nTEL;TYPE=work:2\n", ContactField::Telephone, "2"},
      {"a number that takes texts is a cellphone", "TEL;TYPE=text:5\n", ContactField::MobileTelephone, "5"},
      {"a cell fax is neither", "TEL;TYPE=cell,fax:6\n", ContactField::MobileTelephone, ""},
      {"a kind not known is neither", "TEL;TYPE=x-satellite:7\n", ContactField::Telephone, ""},
      {"a second cell number is no telephone", "TEL;TYPE=cell:1\nTEL;TYPE=cell:2\n", ContactField::Telephone, ""},
      {"a cell number wins over order", "TEL:1\nTEL:2\nTEL;TYPE=cell:3\n", ContactField::MobileTelephone, "3"},
      {"telephone is the first other", "TEL;TYPE=cell:3\nTEL:1\n", ContactField::Telephone, "1"},
      {"preferred cell first", "TEL;TYPE=cell:1\nTEL;TYPE=cell,pref:2\n", ContactField::MobileTelephone, "2"},
      {"tel: address", "TEL;VALUE=uri:tel:+1-555\n", ContactField::Telephone, "+1-555"},
      {"FN of one word", "FN:Cher\n", ContactField::Name, "Cher"},
      {"N empty falls back to FN", "N:;;;;\nFN:Ann Lee\n", ContactField::Surname, "Lee"},
      {"N wins over FN", "FN:Someone Else\nN:Lee;Ann;;;\n", ContactField::Name, "Ann"},
      {"several notes", "NOTE:a\nNOTE:b\n", ContactField::Comments, "a\nb"},
      {"first URL", "URL:a\nURL:b\n", ContactField::Webpage, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<VcardCard> cards = readVcards("BEGIN:VCARD\nVERSION:3.0\n" + c.properties + "END:VCARD\n");
    ASSERT_EQ(cards.size(), 1u);
    // Only the one field named by the case is looked at; the enum value is its index in `texts`.
    EXPECT_EQ(contactFromVcard(cards[0]).texts[static_cast<std::size_t>(c.field)], c.expected);
  }

  // Traced through: "A#1" loses its "#" and becomes "A1", " B " is trimmed, the gap between two
  // commas is dropped, the repeated "A#1" is left out, and the escaped comma keeps "C,D" whole.
  // The second line adds only "E", since "B" is already there: duplicates are dropped across
  // properties, and first-seen order is kept.
  const std::vector<VcardCard> cards =
      readVcards("BEGIN:VCARD\nCATEGORIES:A#1, B ,,A#1,C\\,D\nCATEGORIES:B,E\nEND:VCARD\n");
  EXPECT_EQ(contactFromVcard(cards.at(0)).categories, (std::vector<std::string>{"A1", "B", "C,D", "E"}));
}

// The display name gives the name when N has none, and is kept with the rest
// when it says more than N.
TEST(VcardContact, TheDisplayNameIsNeverLost) {
  struct Case {
    const char* what;
    std::string properties;
    std::string name;
    std::string surname;
    std::vector<std::string> rest;
  };
  // FN goes to `rest` only if it has words that N lacks. "Wang Xiu" has the same words as N in
  // another order and "Dr. Maja Li Holm" is covered by its prefix, given, additional and family
  // names, so both are dropped; "Johnny Smith (work)" is kept. ORG stands in for the name only
  // when N and FN are blank, with its first part alone, yet it is listed in `rest` in full.
  const std::vector<Case> cases = {
      {"empty N", "N:;;;;\nFN:Ingrid  Bergman-Lind\n", "Ingrid", "Bergman-Lind", {}},
      {"FN spelling N out",
       "N:Holm;Maja;Li;Dr.;\nFN:Dr. Maja Li Holm\n",
       "Maja Li",
       "Holm",
       {"N (prefix, suffix): Dr."}},
      {"FN with the family name first", "N:Wang;Xiu;;;\nFN:Wang Xiu\n", "Xiu", "Wang", {}},
      {"FN saying more", "N:Smith;John;;;\nFN:Johnny Smith (work)\n", "John", "Smith", {"FN: Johnny Smith (work)"}},
      {"ORG when N and FN are empty",
       "N:;;;;\nFN: \nORG:Acme\\; Sons;Sales\n",
       "Acme; Sons",
       "",
       {"ORG: Acme; Sons, Sales"}},
      {"FN before ORG", "FN:Ann Lee\nORG:Acme\n", "Ann", "Lee", {"ORG: Acme"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<VcardCard> cards = readVcards("BEGIN:VCARD\nVERSION:3.0\n" + c.properties + "END:VCARD\n");
    ASSERT_EQ(cards.size(), 1u);
    const VcardContact contact = contactFromVcard(cards[0]);
    EXPECT_EQ(contact.texts[static_cast<std::size_t>(ContactField::Name)], c.name);
    EXPECT_EQ(contact.texts[static_cast<std::size_t>(ContactField::Surname)], c.surname);
    // The whole list is compared, so an FN kept without need fails just as a lost one does.
    EXPECT_EQ(contact.rest, c.rest);
  }
}

}  // namespace
}  // namespace tolvane
