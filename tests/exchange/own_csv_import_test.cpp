// The program's own CSV layout through the import the windows and
// tolvane-cli use: plan, then apply in one transaction.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "csv/csv_exchange.h"
#include "csv/csv_test_helpers.h"
#include "exchange/contact_import.h"
#include "store/contact.h"
#include "store/database.h"
#include "store/store_fixture.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using test::RecordedMessage;
using test::writeFileBytes;

using test::kHeaderLine;

// A contact as the file sees it: its texts and its category names, sorted
// (the store orders a contact's categories by id, which an import may give
// out in another order).
struct Stored {
  // Indexed by field in the order of the layout's columns, the name first.
  ContactTexts texts;
  std::vector<std::string> categories;
  // Compares member by member, so the category lists must be in the same order on both sides. The
  // helpers below sort them for that reason.
  bool operator==(const Stored&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Stored. Without it a failed comparison would not print readable contacts.
void PrintTo(const Stored& stored, std::ostream* out) {
  *out << ::testing::PrintToString(stored.texts) << " in " << ::testing::PrintToString(stored.categories);
}

// An import puts every contact in "General", as the details window does.
Stored inGeneral(Stored stored) {
  // Works on its own copy and adds the name only when it is absent, so applying it twice changes
  // nothing. The list is sorted again because equality depends on the order.
  if (std::find(stored.categories.begin(), stored.categories.end(), "General") == stored.categories.end()) {
    stored.categories.push_back("General");
    std::sort(stored.categories.begin(), stored.categories.end());
  }
  return stored;
}

// Lets a whole expected list be written as the file has it, without repeating General in each
// contact.
std::vector<Stored> inGeneral(std::vector<Stored> stored) {
  for (Stored& s : stored) s = inGeneral(s);
  return stored;
}

// The categories may be given in any order. Everything but the name is empty, as in a contact read
// from row().
Stored named(const std::string& name, std::vector<std::string> categories = {}) {
  ContactTexts texts{};
  texts[0] = name;
  std::sort(categories.begin(), categories.end());
  return {texts, categories};
}

// A data row with only the name and the Categories cell filled.
std::string row(const std::string& name, const std::string& categories = "") {
  // Both texts go in as they are, without quoting. A caller whose category cell holds quotes has
  // to write the quoted form itself.
  return name + std::string(13, ',') + categories + "\r\n";
}

// A working folder with a new store, connected, as after the first unlock.
class OwnCsvImportTest : public test::StoreTest {
protected:
  // The program's own files, which an export must not write over.
  std::vector<std::string> ownFiles() { return {session().settingsPath(), session().databasePath()}; }

  // Overwrites in.csv each time, so a test can run many files one after another.
  void import(const std::string& bytes) {
    writeFileBytes("in.csv", bytes);
    importShowing("in.csv");
  }

  // Imports as the import window does with its first choices: a file that
  // cannot be imported is shown, and nothing is stored.
  void importShowing(const std::string& fileName, DuplicateChoice duplicates = DuplicateChoice::Skip) {
    // Declared outside the try so that applying stays outside it too: a failure in the store must
    // reach the test as an exception and not be shown as a refused file.
    ImportPlan plan;
    try {
      plan = planImport(store(), fileName);
    } catch (const ImportError& refused) {
      // Only ImportError becomes a message. Other errors, such as the one for a missing file, pass
      // through to the caller.
      ui().showMessage(MessageKind::Information, refused.what());
      return;
    }
    (void)applyImport(store(), plan, {duplicates, false});
  }

  // Links are removed before what they refer to, and General is kept because the imports put each
  // contact in it.
  void emptyTheStore() {
    database().execute("DELETE FROM contact_has_category");
    database().execute("DELETE FROM contact");
    database().execute("DELETE FROM category WHERE name <> 'General'");
  }

  // The contacts stay in the store's order, which the tests compare with the order of the rows;
  // only the categories inside each contact are sorted.
  std::vector<Stored> storedContacts() {
    std::vector<Stored> stored;
    for (const Contact& contact : store().allContacts()) {
      // The reference is used just until the next contact is appended, which may move the
      // elements.
      Stored& s = stored.emplace_back(Stored{contact.texts(), {}});
      for (const Category& category : contact.categories()) s.categories.push_back(category.name());
      std::sort(s.categories.begin(), s.categories.end());
    }
    return stored;
  }

  // Sorted for the same reason as in storedContacts: the ids may be given out in another order by
  // an import.
  std::vector<std::string> storedCategoryNames() {
    std::vector<std::string> names;
    for (const Category& category : store().allCategories()) names.push_back(category.name());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Meant for count(*) queries, which give one row whatever the tables hold; its first column is
  // the number.
  int selectCount(std::string_view sql) {
    ResultSet rows = database().query(sql);
    return rows.asInt(0);
  }

  std::int32_t addContact(ContactTexts texts, const std::vector<std::string>& categoryNames) {
    return addContactIn(std::move(texts), categoryNames);
  }

  // For tests that care about the name and the links and not about the other texts.
  std::int32_t addContact(const std::string& name, const std::vector<std::string>& categoryNames) {
    return addContact(named(name).texts, categoryNames);
  }
};

// Follows each text out to the file and back through quoting, line breaks, blanks, separators and
// letters outside ASCII.
TEST_F(OwnCsvImportTest, ExportThenImportGivesBackEveryTextAndCategoryName) {
  const std::vector<std::string> awkward = {
      "",
      "Smith, John",
      "say \"hi\"",
      "\"quoted\" first",
      "\"a\"b",
      "line1\r\nline2",
      "lone CR\rhere",
      "lone LF\nhere",
      "ends with a break\r\n",
      "  padded with spaces  ",
      "\tpadded with tabs\t",
      " \t ",
      "a # in a field",
      "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
  };
  // None of these holds a '#', which separates the names in a Categories cell. In an ordinary
  // field it is plain text, so one of the awkward texts does contain it.
  const std::vector<std::string> categories = {"General",
                                               " Old friends ",
                                               "Say \"hi\"",
                                               "Tab\tinside",
                                               "\xC3\x9Cnic\xC3\xB6"
                                               "de",
                                               "A, B"};
  // There are 14 awkward texts and one contact for each, shifted by one field from contact to
  // contact. For contact 3, field 12 gets text (3 + 12) % 14 = 1, "Smith, John".
  for (std::size_t i = 0; i < awkward.size(); ++i) {
    ContactTexts texts;
    // Each field gets another awkward text, so every column meets each of them.
    for (std::size_t field = 0; field < texts.size(); ++field) texts[field] = awkward[(i + field) % awkward.size()];
    std::vector<std::string> linked;
    for (std::size_t k = 0; k < categories.size(); ++k) {
      // Leaves out a different third of the categories for each contact: contact 0 lacks the first
      // and the fourth. Some contacts are therefore not in General before the export.
      if ((i + k) % 3 != 0) linked.push_back(categories[k]);
    }
    addContact(texts, linked);
  }
  addContact("no category at all", {});
  // Both snapshots have to be taken before the store is emptied; they are what the import is
  // measured against.
  const std::vector<Stored> before = storedContacts();
  const std::vector<std::string> categoriesBefore = storedCategoryNames();

  exportContactsToCsv(store(), "out.csv", {}, ownFiles());
  emptyTheStore();
  // With Add a row is stored even when it is taken for a duplicate, so the matching cannot drop
  // any of the texts.
  importShowing("out.csv", DuplicateChoice::Add);

  // The one difference allowed after the round trip is General, which the import links to contacts
  // that were stored without it.
  EXPECT_EQ(storedContacts(), inGeneral(before));
  EXPECT_EQ(storedCategoryNames(), categoriesBefore);
  EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
}

struct ImportCase {
  const char* name;
  std::string file;
  // Written as the file names them. The test adds General before comparing.
  std::vector<Stored> contacts;
  std::vector<std::string> categories;  // in the store afterwards, sorted
};

TEST_F(OwnCsvImportTest, ImportStoresEveryDataRow) {
  // Written by Python's csv module (excel dialect) to a file opened with
  // encoding "utf-8-sig", as spreadsheet-minded tools do: a byte-order mark,
  // minimal quoting and a bare LF inside a quoted cell.
  const std::string python =
      "\xEF\xBB\xBFName,Surname,Nickname,Telephone,Mobile phone,Address,City,State-province,Country,Zip,Email,"
      "Webpage,Comments,Categories\r\n"
      "Zo\xC3\xAB,O'Brien,,+353 1 555,,\"1 Quay St, Apt \"\"B\"\"\",Dublin,,Ireland,,zoe@example.ie,,\"Two\nlines\","
      "Friends#Book club\r\n"
      "\xC3\x89mile,,,,,,,,,,,,,\r\n";
  // The thirteen texts in column order, with the doubled quotes of the file already undone and the
  // bare LF in the note kept.
  const ContactTexts zoe{"Zo\xC3\xAB",           "O'Brien", "",          "+353 1 555", "",
                         "1 Quay St, Apt \"B\"", "Dublin",  "",          "Ireland",    "",
                         "zoe@example.ie",       "",        "Two\nlines"};
  // Stored before each case. The accented name is there to show that letter case is ignored beyond
  // ASCII as well.
  const std::vector<std::string> fresh = {"General", "Work", "\xC3\x89quipe"};  // Équipe
  // Gives the sorted list expected after a case: the names above plus those the file creates. The
  // argument is taken by value because it is extended here.
  auto with = [&fresh](std::vector<std::string> more) {
    more.insert(more.end(), fresh.begin(), fresh.end());
    std::sort(more.begin(), more.end());
    return more;
  };

  // An empty line is skipped, but a line of thirteen commas is a contact with empty texts. The
  // three line ends after Ann's row, CRLF, LF and CR, are three empty lines. In
  // "Work#Work#work#New#NEW" five names link two categories, the new one in its first spelling,
  // and empty names between separators create nothing.
  const std::vector<ImportCase> cases = {
      {"header only", kHeaderLine, {}, with({})},
      {"header only, LF line end", kHeaderLine.substr(0, kHeaderLine.size() - 2) + "\n", {}, with({})},
      {"a category cell naming General alone",
       kHeaderLine + row("Ann", "General"),
       {named("Ann", {"General"})},
       with({})},
      {"an empty category cell", kHeaderLine + row("Ann"), {named("Ann")}, with({})},
      {"empty lines are skipped",
       kHeaderLine + row("Ann", "Work") + "\r\n\n\r" + row("Bob", "Work") + "\r\n",
       {named("Ann", {"Work"}), named("Bob", {"Work"})},
       with({})},
      {"a line of empty cells is a contact, in General",
       kHeaderLine + std::string(13, ',') + "\r\n",
       {named("")},
       with({})},
      {"a categories cell of '#' alone", kHeaderLine + row("Ann", "#"), {named("Ann")}, with({})},
      {"an unknown category is created",
       kHeaderLine + row("Ann", "Chess club#Work") + row("Bob", "Chess club"),
       {named("Ann", {"Chess club", "Work"}), named("Bob", {"Chess club"})},
       with({"Chess club"})},
      {"a name in other letter case is the stored category",
       kHeaderLine + row("Ann", "general#WORK#\xC3\xA9quipe"),
       {named("Ann", {"General", "Work", "\xC3\x89quipe"})},
       with({})},
      {"a name given twice links once",
       kHeaderLine + row("Ann", "Work#Work#work#New#NEW"),
       {named("Ann", {"New", "Work"})},
       with({"New"})},
      {"empty names between separators are skipped",
       kHeaderLine + row("Ann", "#Work##New#"),
       {named("Ann", {"New", "Work"})},
       with({"New"})},
      {"spaces inside a category name are kept",
       kHeaderLine + row("Ann", "\" Old friends #Say \"\"hi\"\"\""),
       {named("Ann", {" Old friends ", "Say \"hi\""})},
       with({" Old friends ", "Say \"hi\""})},
      {"a short row reads its missing cells as empty",
       kHeaderLine + "Ann,Lee\r\n",
       {Stored{{"Ann", "Lee"}, {}}},
       with({})},
      {"written by a spreadsheet-style writer with a byte-order mark",
       python,
       {Stored{zoe, {"Book club", "Friends"}}, named("\xC3\x89mile")},
       with({"Book club", "Friends"})},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    emptyTheStore();
    // General survives the emptying, so it must be looked up first and not added a second time.
    for (const std::string& name : fresh)
      if (!store().categoryByName(name)) store().addCategory(name);
    // Messages add up over the cases. Clearing them keeps one case's message from failing the
    // next.
    m_ui.clear();

    import(c.file);

    EXPECT_EQ(storedContacts(), inGeneral(c.contacts));
    EXPECT_EQ(storedCategoryNames(), c.categories);
    EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
  }
}

struct RefusedCase {
  const char* name;
  std::string file;
  std::string message;
};

// Most of these files hold a valid row for Ann in the new category Club before the fault. Neither
// may be stored, even though that row could have been imported on its own.
TEST_F(OwnCsvImportTest, AFileThatCannotBeImportedWholeStoresNothing) {
  const std::vector<RefusedCase> cases = {
      {"an empty file", "", kCsvNotWellFormedMessage},
      {"a byte-order mark alone", "\xEF\xBB\xBF", kCsvNotWellFormedMessage},
      {"a byte that is not UTF-8 in the third line",
       kHeaderLine + row("Ann", "Club") +
           "Bob,L\xE9"
           "a\r\n",
       "The imported CSV file is not UTF-8 text: line 3, column 6 holds a byte that is not UTF-8. Nothing was "
       "imported."},
      {"text in another encoding inside a quoted cell", kHeaderLine + row("Ann", "Club") + "\"Bob\r\nM\xFCller\"\r\n",
       "The imported CSV file is not UTF-8 text: line 4, column 2 holds a byte that is not UTF-8. Nothing was "
       "imported."},
      {"a byte that is not UTF-8 after a quoted cell of plain lines",
       kHeaderLine + row("Ann", "Club") +
           "\"Bob\r\nBob\",L\xE9"
           "a\r\n",
       "The imported CSV file is not UTF-8 text: line 4, column 7 holds a byte that is not UTF-8. Nothing was "
       "imported."},
      {"a row of fifteen cells after stored rows",
       kHeaderLine + row("Ann", "Club") + "Bob" + std::string(14, ',') + "\r\n" + row("Cid", "Club"),
       "The imported CSV file has a row of 15 cells, more than the 14 of the layout, starting at line 3. Nothing "
       "was imported."},
      {"a row of a million separators", kHeaderLine + row("Ann", "Club") + std::string(1000000, ',') + "\r\n",
       "The imported CSV file has a row of 1000001 cells, more than the 14 of the layout, starting at line 3. "
       "Nothing was imported."},
      {"a quoted cell that never closes",
       kHeaderLine + row("Ann", "Club") + row("Bob", "Club") + "Cid,\"open\r\n" + row("Dan", "Club"),
       "The imported CSV file has a quoted cell that is never closed, in the row starting at line 4. Nothing was "
       "imported."},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_ui.clear();

    import(c.file);

    // Compares the whole list, so exactly one message may be shown, with this kind and text.
    EXPECT_EQ(m_ui.messages, (std::vector<RecordedMessage>{{MessageKind::Information, c.message}}));
    // The store is not emptied between the cases, so anything left by one of them would show here
    // or in the next.
    EXPECT_EQ(storedContacts(), std::vector<Stored>{});
    EXPECT_EQ(storedCategoryNames(), std::vector<std::string>{"General"});
  }
}

// Only the exact header is the program's own layout, which is imported as
// written; any other first line is another program's header, or a contact.
TEST_F(OwnCsvImportTest, AHeaderNotExactlyTheLayoutsIsReadAsAnotherProgramsFile) {
  // A single letter in another case is enough to make it a different header.
  std::string otherCase = kHeaderLine;
  otherCase[0] = 'n';
  std::string swapped = kHeaderLine;
  // Both strings have the same length, so the rest of the header stays where it was.
  swapped.replace(0, std::string("Name,Surname").size(), "Surname,Name");
  // The cut removes the line end along with the last column, so it is put back.
  const std::string thirteen = kHeaderLine.substr(0, kHeaderLine.find(",Categories")) + "\r\n";
  struct Case {
    const char* name;
    std::string file;
    ImportFormat format;
  };
  // Recognized column names in any other arrangement give OtherCsv, even with an extra or an
  // unnamed fifteenth column. When the first line is a contact, the header further down does not
  // help and the layout is unknown. Dropping the last two characters removes the CRLF so that a
  // column can be appended.
  const std::vector<Case> cases = {
      {"a header in other letter case", otherCase + row("Ann", "Club"), ImportFormat::OtherCsv},
      {"a header with two columns swapped", swapped + row("Ann", "Club"), ImportFormat::OtherCsv},
      {"a header of thirteen columns", thirteen + row("Ann", "Club"), ImportFormat::OtherCsv},
      {"no header, data first", row("Ann", "Club") + kHeaderLine, ImportFormat::UnknownCsv},
      {"a header with a fifteenth column", kHeaderLine.substr(0, kHeaderLine.size() - 2) + ",Extra\r\n" + row("Ann"),
       ImportFormat::OtherCsv},
      {"a header with an empty fifteenth column", kHeaderLine.substr(0, kHeaderLine.size() - 2) + ",\r\n" + row("Ann"),
       ImportFormat::OtherCsv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes("in.csv", c.file);
    EXPECT_EQ(planImport(store(), "in.csv").format, c.format);
  }
  EXPECT_EQ(storedContacts(), std::vector<Stored>{});
}

struct StoreFault {
  const char* name;
  // SQL that makes the store refuse one particular insert during the import.
  const char* trigger;
};

TEST_F(OwnCsvImportTest, AStoreFailureStoresNothingAndIsReported) {
  // Only Mallory's row fails, inside the store itself: at its contact, or at
  // its second link, after the contact and the first link went in.
  const std::vector<StoreFault> faults = {
      {"the contact's insert fails",
       "CREATE TEMP TRIGGER refuse_mallory BEFORE INSERT ON contact WHEN NEW.name = 'Mallory' "
       "BEGIN SELECT RAISE(ABORT, 'Mallory is refused'); END"},
      {"a link's insert fails",
       "CREATE TEMP TRIGGER refuse_mallory BEFORE INSERT ON contact_has_category "
       "WHEN NEW.category_id = (SELECT id FROM category WHERE name = 'Club') "
       "AND NEW.contact_id = (SELECT max(id) FROM contact) AND (SELECT name FROM contact WHERE id = NEW.contact_id) "
       "= 'Mallory' BEGIN SELECT RAISE(ABORT, 'Mallory is refused'); END"},
  };
  // Alice and Bob come before the failing row, Carol and Dave after it. Club and Late are new
  // names met by the time it fails, so there are both contacts and categories to take back.
  const std::string file = kHeaderLine + row("Alice", "Club") + row("Bob") + row("Mallory", "Late#Club") +
                           row("Carol", "Club") + row("Dave", "Later");
  for (const StoreFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Removes Erin, whom the previous fault's round left in the store.
    emptyTheStore();
    // A TEMP trigger belongs to the connection and goes away when it closes. That is why both
    // faults can use the same trigger name, and why the disconnect below also ends the fault.
    database().execute(fault.trigger);

    try {
      import(file);
      ADD_FAILURE() << "the failing row was not reported";
    } catch (const DatabaseError& e) {
      // The text given to RAISE must arrive unchanged, which shows that the import failed at
      // Mallory and not somewhere else.
      EXPECT_STREQ(e.what(), "Mallory is refused");
    }

    // Neither the rows before it nor the categories made on the way stay,
    // in the file as in the connection.
    database().disconnect();
    database().connect(session().databasePath(), session().databaseKey());
    // Stops here if reconnecting failed, as the checks below would then say nothing about the
    // import.
    ASSERT_TRUE(database().isConnected());
    EXPECT_EQ(storedContacts(), std::vector<Stored>{});
    // Counted directly in the table, because a link left behind without its contact would not
    // appear in storedContacts.
    EXPECT_EQ(selectCount("SELECT count(*) FROM contact_has_category"), 0);
    EXPECT_EQ(storedCategoryNames(), std::vector<std::string>{"General"});
    // No transaction was left open: a later change is committed on its own.
    addContact("Erin", {});
    // Closing the connection discards whatever was not committed, so Erin is found afterwards only
    // if no transaction was still open when she was added.
    database().disconnect();
    database().connect(session().databasePath(), session().databaseKey());
    EXPECT_EQ(storedContacts().size(), 1u);
  }
  // A failure of the store is not the file's fault, so it is not shown the way a refused file is.
  EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
}

// A device never ends and a pipe may never deliver: neither is read.
TEST_F(OwnCsvImportTest, AnythingButARegularFileIsRefusedBeforeItIsRead) {
  // Opening a pipe for reading normally waits for a writer, and there is none here. An import that
  // opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo("pipe.csv", 0600), 0);
  fs::create_directory("folder.csv");
  for (const std::string name : {"/dev/zero", "pipe.csv", "folder.csv"}) {
    SCOPED_TRACE(name);
    m_ui.clear();
    importShowing(name);
    // The message repeats the name as it was given, whether it is an absolute path or a file in
    // the working folder.
    EXPECT_EQ(m_ui.texts(), std::vector<std::string>{"The file " + name +
                                                     " is not a regular file (a folder, a pipe or a device), so it "
                                                     "cannot be imported."});
    EXPECT_EQ(storedContacts(), std::vector<Stored>{});
  }
}

// Names are resolved from memory, not by comparing each with every stored one.
TEST_F(OwnCsvImportTest, ManyCategoryNamesAreEachMadeOnce) {
  // Builds N0#N1# and so on up to N4999, with no separator before the first name.
  std::string names;
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) names += '#';
    names += 'N';
    names += std::to_string(i);
  }
  import(kHeaderLine + row("Ann", names) + row("Bob", "n17#N4999#general"));
  // The 5000 names of Ann's row plus General. Bob's n17 and N4999 find the ones made for Ann,
  // although one differs in letter case.
  EXPECT_EQ(selectCount("SELECT count(*) FROM category"), 5001);
  // Ann is linked to her 5000 names and to General, which she does not name. Bob has three links,
  // his General being named in lower case.
  EXPECT_EQ(selectCount("SELECT count(*) FROM contact_has_category"), 5001 + 3);
  EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
}

TEST_F(OwnCsvImportTest, AnImportThatCannotStartIsAnError) {
  // This is not an ImportError, so importShowing would let it through and show no message.
  EXPECT_THROW((void)planImport(store(), "missing.csv"), std::system_error);

  database().disconnect();
  // The exception leaves importShowing, so it cannot be an ImportError: a store that is not
  // connected is reported as an error of the program and not as something wrong with the file.
  EXPECT_THROW(import(kHeaderLine + row("Ann")), std::runtime_error);
  EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
}

}  // namespace
}  // namespace tolvane
