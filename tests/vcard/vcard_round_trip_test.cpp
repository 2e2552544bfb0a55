/*
 * Checks that contacts written as vCards come back unchanged, both through this program's own
 * reader and through an independent one. Contacts filled with awkward texts are appended to one
 * string by appendVcard, then read with readVcards and contactFromVcard and compared field by
 * field. Further tests look at the written bytes themselves, for line folding and line breaks. The
 * last one writes a real file and compares what the vobject library reads from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vcard/vcard_contact.h"
#include "vcard/vcard_reader.h"
#include "vcard/vcard_writer.h"
#include "vcard_test_helpers.h"

namespace tolvane {
namespace {

// Awkward texts for every field: separators and escapes of the format,
// non-ASCII letters, leading and trailing spaces, line breaks, and lines
// long enough to be folded with multi-byte characters at the folds.
const std::vector<std::string> kAwkward = {
    "Zo\xC3\xAB",
    "M\xC3\xBCller, Jr.; the \\ second",
    "  spaced  ",
    "colon: here",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 emoji",
    "line one\nline two\n",
    std::string(80, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(70, 'y') + "\xE2\x82\xAC",
    "=3D not quoted-printable",
    "BEGIN:VCARD",
    "",
};

std::vector<Contact> awkwardContacts() {
  std::vector<Contact> contacts;
  for (std::size_t i = 0; i < kAwkward.size(); ++i) {
    ContactTexts texts;
    // Shifts the texts by one for each contact, so over the ten contacts every field gets each of
    // the ten texts once. For contact 8, field 3 takes text (8 + 3) % 10 = 1.
    for (std::size_t field = 0; field < texts.size(); ++field) texts[field] = kAwkward[(i + field) % kAwkward.size()];
    std::vector<Category> categories = {Category(kGeneralCategoryName, 1)};
    // Contacts 0 and 6 get both extra categories and contact 1 gets neither, so cards with
    // several, one and no named category are all covered.
    if (i % 2 == 0) categories.emplace_back("Caf\xC3\xA9, Bar; \\ Club", 2);
    if (i % 3 == 0)
      categories.emplace_back(
          "\xC3\x9Cnic\xC3\xB6"
          "de",
          3);
    contacts.emplace_back(texts, categories);
  }
  return contacts;
}

// The general category is not expected back from a card, so it is left out before comparing.
std::vector<std::string> namedCategories(const Contact& contact) {
  std::vector<std::string> names;
  for (const Category& category : contact.categories()) {
    if (category.name() != kGeneralCategoryName) names.push_back(category.name());
  }
  return names;
}

TEST(VcardRoundTrip, EveryFieldReadsBackAsWrittenInBothVersions) {
  for (VcardVersion version : {VcardVersion::V4, VcardVersion::V3}) {
    SCOPED_TRACE(version == VcardVersion::V4 ? "4.0" : "3.0");
    const std::vector<Contact> contacts = awkwardContacts();
    std::string text;
    for (const Contact& contact : contacts) appendVcard(contact, version, text);

    const std::vector<VcardCard> cards = readVcards(text);
    // All the cards share one string and one of the texts is "BEGIN:VCARD", so a wrong count here
    // would show that a field's text was taken for a card's start.
    ASSERT_EQ(cards.size(), contacts.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(cards[i].problem, "");
      EXPECT_EQ(cards[i].version, version == VcardVersion::V4 ? "4.0" : "3.0");
      const VcardContact read = contactFromVcard(cards[i]);
      EXPECT_EQ(read.texts, contacts[i].texts());
      EXPECT_EQ(read.categories, namedCategories(contacts[i]));
      // Whatever the writer puts out for these contacts must find its field again; a property the
      // mapping does not know would turn up here.
      EXPECT_EQ(read.rest, std::vector<std::string>{});
    }
  }
}

TEST(VcardRoundTrip, LinesAreFoldedAt75OctetsBetweenCharacters) {
  std::string text;
  for (const Contact& contact : awkwardContacts()) appendVcard(contact, VcardVersion::V4, text);
  std::size_t start = 0;
  std::size_t folded = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    const std::string line = text.substr(start, end - start);
    // The size is in bytes and leaves out the CR LF, which is how the limit of 75 counts.
    EXPECT_LE(line.size(), 75u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    if (!line.empty()) {
      // A continued line starts with the fold's space, so the byte after it is tested. UTF-8 bytes
      // inside a character have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80 and means a cut, while the
      // lead byte 0xC3 gives 0xC0.
      EXPECT_NE(static_cast<unsigned char>(line[line[0] == ' ' ? 1 : 0]) & 0xC0, 0x80u) << "cut inside a character";
    }
    if (line[0] == ' ') ++folded;
    start = end + 2;
  }
  // Without a folded line the checks above would say nothing about where folds fall.
  EXPECT_GT(folded, 0u);
}

TEST(VcardRoundTrip, CarriageReturnsBecomeLineBreaks) {
  // A vCard knows one kind of line break.
  ContactTexts texts;
  texts[static_cast<std::size_t>(ContactField::Comments)] = "a\r\nb\rc\nd";
  std::string text;
  appendVcard(Contact(texts), VcardVersion::V4, text);
  // CR LF counts as one break, so the text has three breaks and not four; the CR LF at the end
  // shows that nothing follows "d".
  EXPECT_NE(text.find("NOTE:a\\nb\\nc\\nd\r\n"), std::string::npos) << text;
}

TEST(VcardRoundTrip, AnIndependentReaderReadsTheExportedFile) {
  // "out.vcf" is a relative name, so this has to live until the last read.
  test::ScopedWorkingDirectory folder;
  ContactTexts texts = {"Zo\xC3\xAB",
                        "M\xC3\xBCller; Jr.",
                        "Z, the first",
                        "+49 30 1234567",
                        "+49 170 7654321",
                        "Stra\xC3\x9F"
                        "e 1",
                        "K\xC3\xB6ln",
                        "NRW",
                        "Deutschland",
                        "50667",
                        "zoe@example.de",
                        "https://zoe.example.de/",
                        "first line\nsecond line \xE2\x82\xAC " + std::string(90, 'x')};
  const Contact contact(texts, {Category(kGeneralCategoryName, 1), Category("Caf\xC3\xA9, Bar", 2)});
  std::string expected;
  for (std::string text : texts) {
    // The expected text has one field per line, so breaks inside a field are shown as "|". The
    // loop works on copies, leaving `texts` as it was.
    std::replace(text.begin(), text.end(), '\n', '|');
    expected += text + "\n";
  }
  expected += "Caf\xC3\xA9, Bar\n";
  expected += "d2f3c9a0-1b2c-4d5e-8f90-a1b2c3d4e5f6\n20261217T101500Z\n";

  for (VcardVersion version : {VcardVersion::V4, VcardVersion::V3}) {
    SCOPED_TRACE(version == VcardVersion::V4 ? "4.0" : "3.0");
    // The list of pairs runs alongside the contacts, here one of each; both values of the pair are
    // expected as the last lines of what is read back.
    writeVcardFile("out.vcf", {contact}, {{"d2f3c9a0-1b2c-4d5e-8f90-a1b2c3d4e5f6", "20261217T101500Z"}}, version);
    EXPECT_EQ(test::readWithVobject("out.vcf"), expected);
  }
}

}  // namespace
}  // namespace tolvane
