/*
 * Checks the import of contacts from CSV and vCard files in its two steps: planImport reads a file
 * against the store and returns a plan of rows, skipped lines, duplicates and new categories, and
 * applyImport writes that plan with the caller's choices. Most tests write bytes to a file in the
 * working folder, plan it, compare the plan, then apply it and read the store back. A plan refers
 * to stored contacts by id, so it has to be made from the store it will be applied to. The last
 * test needs no store and checks the text built from a summary.
 */
#include "exchange/contact_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "csv/csv_exchange.h"
#include "exchange/contact_export.h"
#include "exchange/field_limits.h"
#include "store/store_fixture.h"
#include "support/temp_dir.h"
#include "vcard/vcard_test_helpers.h"

namespace tolvane {
namespace {

using test::writeFileBytes;

// ContactTexts is indexed by position, so the scoped field has to be cast before it can pick a
// text.
constexpr std::size_t at(ContactField field) { return static_cast<std::size_t>(field); }

// Fourteen columns, so a row needs thirteen commas. That is why the rows below are built as a
// name, std::string(13, ',') and then the Categories cell.
const std::string kOwnHeader =
    "Name,Surname,Nickname,Telephone,Mobile phone,Address,City,State-province,Country,Zip,Email,Webpage,Comments,"
    "Categories\r\n";

// Each property must end in its own CRLF. A card takes three lines besides its properties, which
// the expected line numbers below depend on: with two properties it fills five lines.
std::string card(const std::string& properties) {
  return "BEGIN:VCARD\r\nVERSION:4.0\r\n" + properties + "END:VCARD\r\n";
}

class ContactImportTest : public test::StoreTest {
protected:
  // The file name has no extension, so the format in the plan has to come from the bytes alone.
  ImportPlan planFile(const std::string& bytes) {
    writeFileBytes("in", bytes);
    return planImport(store(), "in");
  }

  // Looks each category up before adding it, so naming General or a category stored earlier links
  // the existing one instead of making a second. Returns the new contact's id, which the plans
  // report for duplicates.
  std::int32_t storeContact(const ContactTexts& texts, const std::vector<std::string>& categoryNames = {}) {
    std::vector<Category> categories;
    for (const std::string& name : categoryNames) {
      std::optional<Category> category = store().categoryByName(name);
      if (!category) category = Category(name, store().addCategory(name));
      categories.push_back(*category);
    }
    return store().addContact(texts, categories);
  }

  // Sorted, so that a comparison does not depend on the order in which the categories got their
  // ids.
  std::vector<std::string> categoryNamesOf(const Contact& contact) {
    std::vector<std::string> names;
    for (const Category& category : contact.categories()) names.push_back(category.name());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The links go first, so that no link is left pointing at a deleted contact or category. General
  // stays, as the imports that follow put their contacts in it.
  void emptyTheStore() {
    database().execute("DELETE FROM contact_has_category");
    database().execute("DELETE FROM contact");
    database().execute("DELETE FROM category WHERE name <> 'General'");
  }

  // Left in the store's own order, which is enough for comparing the list before and after a
  // failed import.
  std::vector<std::string> storedCategoryNames() {
    std::vector<std::string> names;
    for (const Category& category : store().allCategories()) names.push_back(category.name());
    return names;
  }
};

// Work is stored first, so "work" and "WORK" in the files below match it in another letter case
// and are not reported as new. The cases share one store because they are planned and not applied.
TEST_F(ContactImportTest, PlansEachFormatWithItsSkippedRowsAndNewCategories) {
  storeContact(test::contactTexts("Someone"), {"Work"});
  struct Case {
    const char* what;
    std::string bytes;
    ImportFormat format;
    std::vector<std::string> names;  // of the rows
    std::vector<std::pair<std::uint64_t, std::string>> skipped;
    std::vector<std::string> newCategories;
  };
  // A value of exactly the limit is taken and one byte more is refused. Ann's row holds a surname,
  // a comment and a category at their limits. Bob's surname, Cid's comment and Dan's category are
  // each one byte over, Cid's through a doubled quote that reads as one character.
  const std::string longest(kImportFieldBytes, 'x');
  const std::string longestComment(kImportCommentsBytes, 'c');
  const std::vector<Case> cases = {
      {"own CSV",
       kOwnHeader + "Ann" + std::string(13, ',') + "work#Chess#General\r\n\r\nBob" + std::string(13, ',') + "\r\n",
       ImportFormat::OwnCsv,
       {"Ann", "Bob"},
       {{3, "an empty line"}},
       {"Chess"}},
      {"other CSV",
       "First Name,Last Name,E-mail Address\r\nJohn,Public,j@example.com\r\n,,\r\n",
       ImportFormat::OtherCsv,
       {"John"},
       {{3, "nothing in it for any field"}},
       {}},
      {"unknown CSV",
       "Vorname,Nachname\r\nAnna,Berg\r\n",
       ImportFormat::UnknownCsv,
       {},
       {{2, "nothing in it for any field (2 values without a field)"}},
       {}},
      {"vCard with a broken card",
       test::vcardFixture("three_cards_broken.vcf"),
       ImportFormat::Vcard,
       {"Card", "Card"},
       {{5, "the card cannot be read: the card has no END:VCARD before the next card begins"}},
       {}},
      {"own CSV with a NUL in a field and in a category",
       kOwnHeader + "Ann" + std::string(13, ',') + "\r\nB" + std::string(1, '\0') + "b" + std::string(13, ',') +
           "\r\nCid" + std::string(13, ',') + "Chess" + std::string(1, '\0') + "\r\n",
       ImportFormat::OwnCsv,
       {"Ann"},
       {{3, "a field holds a NUL character"}, {4, "a field holds a NUL character"}},
       {}},
      {"other CSV with a NUL in a field",
       "First Name,Last Name\r\nJo" + std::string(1, '\0') + "hn,Public\r\nMary,Major\r\n",
       ImportFormat::OtherCsv,
       {"Mary"},
       {{2, "a field holds a NUL character"}},
       {}},
      {"own CSV with values up to and past what an import takes",
       kOwnHeader + "Ann," + longest + std::string(11, ',') + longestComment + "," + longest + "\r\n" +  //
           "Bob," + longest + "y" + std::string(12, ',') + "\r\n" +                                      //
           "Cid" + std::string(12, ',') + "\"" + longestComment + "\"\"\"," + "\r\n" +                   //
           "Dan" + std::string(13, ',') + "General#" + longest + "z\r\n" +                               //
           "Eve" + std::string(13, ',') + "\r\n",
       ImportFormat::OwnCsv,
       {"Ann", "Eve"},
       {{3, "the Surname field is longer than 64 KiB, the most an import takes"},
        {4, "cell 13 is longer than 1 MiB, the most an import takes"},
        {5, "a category name is longer than 64 KiB, the most an import takes"}},
       {longest}},
      {"other CSV with a cell of megabytes",
       "First Name,Last Name\r\nJohn," + std::string(3 * kImportCommentsBytes, 'y') + "\r\nMary,Major\r\n",
       ImportFormat::OtherCsv,
       {"Mary"},
       {{2, "cell 2 is longer than 1 MiB, the most an import takes"}},
       {}},
      {"vCard with a note past what an import takes",
       card("N:Lee;Ann;;;\r\nNOTE:" + longestComment + "+\r\n") + card("N:Ray;Bo;;;\r\n"),
       ImportFormat::Vcard,
       {"Bo"},
       {{1, "the Comments field is longer than 1 MiB, the most an import takes"}},
       {}},
      {"header only", kOwnHeader, ImportFormat::OwnCsv, {}, {}, {}},
      {"vCard with categories and an empty card",
       card("N:Lee;Ann;;;\r\nCATEGORIES:Friends,friends,WORK\r\n") + card("UID:1\r\n"),
       ImportFormat::Vcard,
       {"Ann"},
       {{6, "nothing in it for any field"}},
       {"Friends"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImportPlan plan = planFile(c.bytes);
    EXPECT_EQ(plan.format, c.format);
    std::vector<std::string> names;
    for (const ImportRow& row : plan.rows) names.emplace_back(row.texts[at(ContactField::Name)]);
    EXPECT_EQ(names, c.names);
    std::vector<std::pair<std::uint64_t, std::string>> skipped;
    // Line and reason are paired so that a mismatch prints both, and the order of the skipped rows
    // is checked along with them.
    for (const SkippedRow& row : plan.skipped) skipped.emplace_back(row.line, row.reason);
    EXPECT_EQ(skipped, c.skipped);
    EXPECT_EQ(plan.newCategories, c.newCategories);
  }
}

// Content that cannot be imported as a whole raises ImportError with a message meant for the user,
// unlike a single bad row, which is skipped and listed in the plan.
TEST_F(ContactImportTest, FilesThatCannotBeImportedAreToldAndStoreNothing) {
  std::filesystem::create_directory("folder");
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  // Positions count from 1. In "Zo\xEB" on the second line the bad byte is at column 3, and
  // fifteen commas make the 16 cells of the last message.
  const std::vector<Case> cases = {
      {"empty file", "", kCsvNotWellFormedMessage},
      {"not UTF-8", "Name\r\nZo\xEB\r\n",
       "The imported CSV file is not UTF-8 text: line 2, column 3 holds a byte that is not UTF-8. Nothing was "
       "imported."},
      {"open quote", "First Name\r\n\"Ann\r\n",
       "The imported CSV file has a quoted cell that is never closed, in the row starting at line 2. Nothing was "
       "imported."},
      {"own layout, too many cells", kOwnHeader + std::string(15, ',') + "\r\n",
       "The imported CSV file has a row of 16 cells, more than the 14 of the layout, starting at line 2. Nothing was "
       "imported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)planFile(c.bytes);
      // Reached only when planning returns normally. Without it a file that is wrongly accepted
      // would pass the case unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ImportError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // The two failures differ in type: a folder is refused with ImportError, while a missing file
  // surfaces as the system's own error. A caller that shows ImportError to the user has to deal
  // with the other one separately.
  EXPECT_THROW((void)planImport(store(), "folder"), ImportError);
  EXPECT_THROW((void)planImport(store(), "missing.vcf"), std::system_error);
  EXPECT_TRUE(store().allContacts().empty());
}

TEST_F(ContactImportTest, AFirstLineOfDataIsAContactWhenGuessedOrTold) {
  // The third line ends in a comma, so Cy has an empty email cell. It still has to count as a
  // contact.
  const std::string headerless = "Anna,Berg,anna@example.org\r\nBo,Ek,bo@example.org\r\nCy,Lund,\r\n";
  const std::vector<std::optional<ContactField>> nameSurnameEmail = {ContactField::Name, ContactField::Surname,
                                                                     ContactField::Email};
  std::vector<std::optional<ContactField>> ownEmailColumn(kCsvColumnCount);
  ownEmailColumn[at(ContactField::Email)] = ContactField::Email;
  struct Case {
    const char* what;
    std::string bytes;
    // No value means the two-argument planImport, without a column mapping. Inside a CsvReading,
    // the second member says whether the first line is a contact, and std::nullopt there leaves
    // that to the guess.
    std::optional<CsvReading> reading;
    ImportFormat format;
    bool firstLineIsContact;
    std::vector<std::string> emails;  // of the rows
    std::vector<std::string> header;
  };
  // The same three lines give three rows when the first is taken as a contact and two when the
  // caller says it holds column names. In the last case the caller's word wins even over the
  // program's own header: the file is then read as OtherCsv, and the header's "Email" cell becomes
  // a contact's email.
  const std::vector<Case> cases = {
      {"guessed, columns not yet chosen",
       headerless,
       std::nullopt,
       ImportFormat::UnknownCsv,
       true,
       {},
       {"Column 1", "Column 2", "Column 3"}},
      {"guessed, columns chosen",
       headerless,
       CsvReading{nameSurnameEmail, std::nullopt},
       ImportFormat::OtherCsv,
       true,
       {"anna@example.org", "bo@example.org", ""},
       {"Column 1", "Column 2", "Column 3"}},
      {"told it is column names after all",
       headerless,
       CsvReading{nameSurnameEmail, false},
       ImportFormat::OtherCsv,
       false,
       {"bo@example.org", ""},
       {"Anna", "Berg", "anna@example.org"}},
      {"known column names are no contact",
       "First Name,E-mail Address\r\nAnna,anna@example.org\r\n",
       std::nullopt,
       ImportFormat::OtherCsv,
       false,
       {"anna@example.org"},
       {"First Name", "E-mail Address"}},
      {"the program's own header told to be a contact",
       kOwnHeader + "Ann" + std::string(10, ',') + "ann@example.org,,,\r\n",
       CsvReading{ownEmailColumn, true},
       ImportFormat::OtherCsv,
       true,
       {"Email", "ann@example.org"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFileBytes("in.csv", c.bytes);
    const ImportPlan plan = c.reading ? planImport(store(), "in.csv", *c.reading) : planImport(store(), "in.csv");
    EXPECT_EQ(plan.format, c.format);
    EXPECT_EQ(plan.firstLineIsContact, c.firstLineIsContact);
    // An unknown layout yields no rows, so its emails cannot be compared. Its lines show up as
    // skipped instead.
    if (c.format == ImportFormat::OtherCsv) {
      std::vector<std::string> emails;
      for (const ImportRow& row : plan.rows) emails.emplace_back(row.texts[at(ContactField::Email)]);
      EXPECT_EQ(emails, c.emails);
    } else {
      // Nothing mapped yet, but every line, the first too, is a row to map.
      EXPECT_EQ(plan.skipped.size(), 3u);
      EXPECT_EQ(plan.skipped.front().line, 1u);
    }
    // An empty expected header means that the case does not check it, not that the plan has none.
    if (!c.header.empty()) {
      EXPECT_EQ(plan.columns.header, c.header);
    }
  }
  // The user's mapping of a file without column names imports every line.
  writeFileBytes("in.csv", headerless);
  // The default options are enough here, since none of the three lines repeats another. Cy is
  // added although the email is empty.
  const ImportSummary summary =
      applyImport(store(), planImport(store(), "in.csv", CsvReading{nameSurnameEmail, std::nullopt}), {});
  EXPECT_EQ(summary.added, 3u);
  EXPECT_EQ(store().allContacts().size(), 3u);
}

TEST_F(ContactImportTest, DuplicatesOfStoredContactsAndOfEarlierRowsWithEachChoice) {
  ContactTexts ann{};
  ann[at(ContactField::Name)] = "Ann";
  ann[at(ContactField::Surname)] = "Lee";
  ann[at(ContactField::Email)] = "ann@example.org";
  ann[at(ContactField::MobileTelephone)] = "+1 555 0100";
  ann[at(ContactField::Comments)] = "stored note";
  const std::string file = card("EMAIL:ANN@Example.org\r\nNICKNAME:Annie\r\n") +                 // same email
                           card("TEL;TYPE=cell:+1 (555) 0100\r\nURL:https://ann.example\r\n") +  // same cellphone
                           card("N:LEE;\xC3\x81nn;;;\r\nCATEGORIES:Chess\r\n") +                 // same folded name
                           card("N:Berg;Bo;;;\r\nEMAIL:bo@example.org\r\n") +                    // new
                           card("EMAIL:BO@example.org\r\nCITY:x\r\nNOTE:from the file\r\n");  // same as the row before

  storeContact(ann, {"General", "Work"});
  const ImportPlan plan = planFile(file);
  ASSERT_EQ(plan.rows.size(), 5u);
  std::vector<std::string> reasons;
  for (const ImportRow& row : plan.rows) reasons.emplace_back(row.duplicateReason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"same email as Ann Lee", "same cellphone as Ann Lee",
                                               "same name and surname as Ann Lee", "",
                                               "same email as Bo Berg at line 16 of the file"}));
  // Counts the match inside the file as well as the three with the stored contact.
  EXPECT_EQ(plan.duplicateCount(), 4u);

  struct Case {
    DuplicateChoice choice;
    // The total afterwards, including the stored Ann. Skip leaves her and adds Bo, which makes 2;
    // Add puts all five rows beside her, which makes 6; Update merges three rows into her and the
    // last into the new Bo, which makes 2 again.
    std::size_t contacts;
    std::size_t added, updated, skipped;
  };
  for (const Case& c : {Case{DuplicateChoice::Skip, 2, 1, 0, 4}, Case{DuplicateChoice::Add, 6, 5, 0, 0},
                        Case{DuplicateChoice::Update, 2, 1, 4, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.choice));
    emptyTheStore();
    storeContact(ann, {"General", "Work"});
    // Planned again for each choice: emptying and refilling the store replaces Ann, and a plan
    // made earlier would refer to the contact that was deleted.
    const ImportSummary summary = applyImport(store(), planFile(file), {c.choice, false});
    EXPECT_EQ(store().allContacts().size(), c.contacts);
    EXPECT_EQ(summary.added, c.added);
    // Counts rows, not contacts: four updates land on two contacts.
    EXPECT_EQ(summary.updated, c.updated);
    EXPECT_EQ(summary.duplicatesSkipped, c.skipped);
    if (c.choice == DuplicateChoice::Update) {
      // Kept in a local because merged refers to an element of it.
      const std::vector<Contact> contacts = store().allContacts();
      const Contact& merged = contacts.at(0);
      // The three cards are merged in file order. A text from the file replaces the stored one,
      // but an absent one leaves it alone: the email comes from the first card, the phone from the
      // second, the name from the third, and "stored note" survives. Categories are joined, so
      // Chess comes on top of General and Work.
      ContactTexts expected = ann;
      expected[at(ContactField::Name)] = "\xC3\x81nn";
      expected[at(ContactField::Surname)] = "LEE";
      expected[at(ContactField::Nickname)] = "Annie";
      expected[at(ContactField::Email)] = "ANN@Example.org";
      expected[at(ContactField::MobileTelephone)] = "+1 (555) 0100";
      expected[at(ContactField::Webpage)] = "https://ann.example";
      EXPECT_EQ(merged.texts(), expected);
      EXPECT_EQ(categoryNamesOf(merged), (std::vector<std::string>{"Chess", "General", "Work"}));
      // The fifth row updated the contact that the fourth had just added: its email and note are
      // taken, while the name it lacks stays Bo.
      EXPECT_EQ(contacts.at(1).email(), "BO@example.org");
      EXPECT_EQ(contacts.at(1).name(), "Bo");
      EXPECT_EQ(contacts.at(1).comments(), "from the file");
    }
  }
}

TEST_F(ContactImportTest, AFailureOnTheWayStoresNothing) {
  const std::int32_t stored = storeContact(test::contactTexts("Ann", "Lee", "ann@example.org"));
  // The order matters. Bo and the category "New one" come before the row that fails, so there is
  // something to undo.
  ImportPlan plan = planFile(card("N:Berg;Bo;;;\r\nCATEGORIES:New one\r\n") + card("EMAIL:ann@example.org\r\n"));
  // Without this match the second row would simply be added, and the import below would have no
  // reason to fail.
  ASSERT_EQ(plan.rows.at(1).duplicateOfStored, stored);
  ASSERT_TRUE(store().removeContact(stored));  // gone between the preview and the import
  const std::vector<std::string> categoriesBefore = storedCategoryNames();

  // Updating a contact that no longer exists must end the whole import, not fall back to adding
  // the row.
  EXPECT_THROW((void)applyImport(store(), plan, {DuplicateChoice::Update, false}), std::runtime_error);
  EXPECT_TRUE(store().allContacts().empty());
  // The categories are compared as well, since "New one" has to disappear together with Bo.
  EXPECT_EQ(storedCategoryNames(), categoriesBefore);
}

TEST_F(ContactImportTest, WhatHasNoFieldIsCountedAndKeptInCommentsWhenAsked) {
  // Ten digits more than the 30 the cellphone field keeps from a vCard.
  const std::string longNumber(40, '5');
  const ImportPlan plan =
      planFile(card("N:Lee;Ann;;;\r\nTEL;TYPE=cell:" + longNumber + "\r\nBDAY:1990-05-01\r\nNOTE:note\r\n"));
  ASSERT_EQ(plan.rows.size(), 1u);
  EXPECT_EQ(plan.rows[0].texts[at(ContactField::MobileTelephone)], std::string(30, '5'));
  // The full number is kept here, so cutting it loses nothing. The cut value comes after the
  // property without a field, although TEL stands before BDAY in the card.
  EXPECT_EQ(plan.rows[0].rest,
            (std::vector<std::string>{"BDAY: 1990-05-01", "Cellphone, cut to 30 characters: " + longNumber}));

  // One plan is applied twice, which works because applying takes nothing out of it and the store
  // is emptied in between.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    emptyTheStore();
    (void)applyImport(store(), plan, {DuplicateChoice::Add, keep});
    // The leftovers are appended to the card's own note, one on each line. Without the option the
    // note stays as it was.
    EXPECT_EQ(store().allContacts().at(0).comments(),
              keep ? "note\nBDAY: 1990-05-01\nCellphone, cut to 30 characters: " + longNumber : "note");
  }
}

TEST_F(ContactImportTest, OwnCsvImportsExactlyAsWritten) {
  // Texts are not cut, and every contact is in General.
  const std::string longText(300, 'x');
  // The 35 digits are in the fourth cell, Telephone, and nine commas later the quoted text is in
  // the thirteenth, Comments. The same kind of number in a vCard is cut to 30 characters.
  const ImportPlan plan =
      planFile(kOwnHeader + longText + ",,,12345678901234567890123456789012345,,,,,,,,,\"a\r\nb\",Chess\r\n");
  const ImportSummary summary = applyImport(store(), plan, {});
  EXPECT_EQ(summary.added, 1u);
  // Chess alone is new. General is linked too, although the row does not name it, but it existed
  // already.
  EXPECT_EQ(summary.categoriesCreated, 1u);
  const Contact stored = store().allContacts().at(0);
  EXPECT_EQ(stored.name(), longText);
  EXPECT_EQ(stored.telephone(), "12345678901234567890123456789012345");
  EXPECT_EQ(stored.comments(), "a\r\nb");
  EXPECT_EQ(categoryNamesOf(stored), (std::vector<std::string>{"Chess", "General"}));
}

// A few names and very many, each given again in other letter case and
// "General" named too: every category is linked once, on adding and on
// updating a stored contact that has some of them already.
TEST_F(ContactImportTest, EachCategoryIsLinkedOnceHoweverOftenARowNamesIt) {
  for (int count : {3, 40}) {
    SCOPED_TRACE(count);
    emptyTheStore();
    std::vector<std::string> expected = {"General"};
    // For a count of 3 the cell becomes general#Group 0#GROUP 0#Group 1#GROUP 1#Group 2#GROUP 2:
    // seven names for four categories. The first spelling is the one that gets stored.
    std::string cell = "general";
    for (int i = 0; i < count; ++i) {
      const std::string name = "Group " + std::to_string(i);
      expected.push_back(name);
      cell += "#" + name + "#GROUP " + std::to_string(i);
    }
    // Needed for the larger count, where "Group 10" sorts before "Group 2".
    std::sort(expected.begin(), expected.end());
    const std::string row = "Ann,Lee,,,,,,,,,ann@example.org,,," + cell + "\r\n";
    (void)applyImport(store(), planFile(kOwnHeader + row), {});
    ASSERT_EQ(store().allContacts().size(), 1u);
    EXPECT_EQ(categoryNamesOf(store().allContacts().at(0)), expected);

    // Planned anew, because the contact added above must be in the store for this row to be
    // matched with it.
    const ImportPlan again = planFile(kOwnHeader + row);
    ASSERT_TRUE(again.rows.at(0).duplicateOfStored.has_value());
    EXPECT_EQ(applyImport(store(), again, {DuplicateChoice::Update, false}).updated, 1u);
    ASSERT_EQ(store().allContacts().size(), 1u);
    EXPECT_EQ(categoryNamesOf(store().allContacts().at(0)), expected);
  }
}

TEST_F(ContactImportTest, ExportedVcardsImportBackIntoAnEmptyStore) {
  // Chosen for what vCard has to escape: a line break in the note and a comma in a category name,
  // which otherwise separates two categories. The other texts bring letters outside ASCII.
  ContactTexts texts = test::contactTexts("Zo\xC3\xAB", "M\xC3\xBCller", "zoe@example.de");
  texts[at(ContactField::Comments)] = "line 1\nline 2";
  storeContact(texts, {"General", "Caf\xC3\xA9, Bar"});
  for (ExportFormat format : {ExportFormat::Vcard4, ExportFormat::Vcard3}) {
    SCOPED_TRACE(static_cast<int>(format));
    // Must come before the store is emptied. On the second pass it exports the contact that the
    // first pass brought back, so the second format starts from imported data.
    exportContacts(store(), "out.vcf", {}, {}, format);
    emptyTheStore();
    const ImportPlan plan = planImport(store(), "out.vcf");
    EXPECT_EQ(plan.format, ImportFormat::Vcard);
    const ImportSummary summary = applyImport(store(), plan, {});
    EXPECT_EQ(summary.added, 1u);
    const Contact back = store().allContacts().at(0);
    EXPECT_EQ(back.texts(), texts);
    EXPECT_EQ(categoryNamesOf(back), (std::vector<std::string>{"Caf\xC3\xA9, Bar", "General"}));
  }
}

TEST(ImportSummaryText, SaysWhatHappened) {
  struct Case {
    // Filled by position: added, updated, duplicates skipped, lines skipped, categories created,
    // categories used, and the list of skipped rows. Changing the order of the members would
    // silently change what these cases mean.
    ImportSummary summary;
    const char* text;
  };
  const std::vector<SkippedRow> four = {
      {2, "an empty line"}, {5, "a field holds a NUL character"}, {9, "x"}, {12, "y"}};
  // The contact count is added plus updated: 3 and 1 give "4 contacts" in the third case. The
  // skipped lines have a count of their own beside the list, so 4 lines with 3 listed end in "and
  // 1 more line skipped". The singular is used for a count of one.
  const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0, 0, {}}, "0 contacts imported into 0 categories (0 new); 0 lines skipped."},
      {{1, 0, 0, 0, 0, 1, {}}, "1 contact imported into 1 category (0 new); 0 lines skipped."},
      {{3, 1, 2, 1, 2, 3, {four[0]}},
       "4 contacts imported into 3 categories (2 new); 1 line skipped. 1 of them updated a stored contact. "
       "2 duplicates skipped.\nLine 2: an empty line"},
      {{0, 2, 1, 4, 1, 2, {four[0], four[1], four[2]}},
       "2 contacts imported into 2 categories (1 new); 4 lines skipped. 2 of them updated stored contacts. "
       "1 duplicate skipped.\nLine 2: an empty line\nLine 5: a field holds a NUL character\nLine 9: x"
       "\n... and 1 more line skipped."},
  };
  for (const Case& c : cases) EXPECT_EQ(importSummaryText(c.summary), c.text);
}

}  // namespace
}  // namespace tolvane
