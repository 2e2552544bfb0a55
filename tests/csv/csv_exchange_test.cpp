/*
 * Exports contacts from a real store to CSV files and checks the bytes, the choice of contacts and
 * what happens on failure. Tests fill the store through addContact, call exportContactsToCsv with
 * a selection and the list of the program's own files, then read the target back, either as raw
 * bytes or through CsvReader. The failure tests put known content in the target first and require
 * it unchanged after the throw.
 */
#include "csv/csv_exchange.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "csv/csv_reader.h"
#include "csv/csv_test_helpers.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "store/contact.h"
#include "store/database.h"
#include "store/store_fixture.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/write_failure.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using test::readFileBytes;
using test::writeFileBytes;

using test::kHeaderLine;

// Index 0 is the name; the other texts stay empty.
ContactTexts named(const std::string& name) {
  ContactTexts texts{};
  texts[0] = name;
  return texts;
}

// A data row with only the name and the Categories cell filled.
std::string row(const std::string& name, const std::string& categories = "") {
  // Thirteen commas lead from the first cell to the fourteenth, Categories. Nothing is quoted
  // here, so neither argument may hold a comma, a quote or a line break.
  return name + std::string(13, ',') + categories + "\r\n";
}

// The names (first cells) of the data rows of an exported file, after
// checking its header.
std::vector<std::string> exportedNames(const fs::path& file) {
  std::istringstream in(readFileBytes(file));
  CsvReader reader(in);
  CsvRow row;
  // A missing or wrong header is reported without stopping, so the names are still collected and
  // the caller's comparison shows them too.
  EXPECT_TRUE(reader.readRow(row));
  EXPECT_EQ(row, CsvRow(kCsvHeader.begin(), kCsvHeader.end()));
  std::vector<std::string> names;
  while (reader.readRow(row)) names.push_back(row.at(0));
  return names;
}

// A working folder with a new store, connected, as after the first unlock.
class CsvExchangeTest : public test::StoreTest {
protected:
  // The program's own files, which an export must not write over.
  std::vector<std::string> ownFiles() { return {session().settingsPath(), session().databasePath()}; }

  std::int32_t addContact(ContactTexts texts, const std::vector<std::string>& categoryNames) {
    return addContactIn(std::move(texts), categoryNames);
  }

  std::int32_t addContact(const std::string& name, const std::vector<std::string>& categoryNames) {
    return addContact(named(name), categoryNames);
  }
};

// Only cells that need it are quoted: the address for its comma, the comment for its quotes, which
// are doubled inside. Categories are joined with "#", and a contact in none ends with an empty
// cell.
TEST_F(CsvExchangeTest, ExportWritesTheLayoutByteForByte) {
  ContactTexts ann{"Ann", "Lee", "", "", "", "1 Main St, Apt 2", "", "", "", "", "ann@example.org", "", "said \"yes\""};
  addContact(ann, {"General", "Work"});
  addContact("Bob", {});

  exportContactsToCsv(store(), "out.csv", {}, ownFiles());

  EXPECT_EQ(readFileBytes("out.csv"), kHeaderLine +
                                          "Ann,Lee,,,,\"1 Main St, Apt 2\",,,,,ann@example.org,,\"said \"\"yes\"\"\","
                                          "General#Work\r\n" +
                                          row("Bob"));
}

// Categories and checked contacts may both be filled whatever the choice is, which shows that the
// list not asked for is ignored.
struct ExportCase {
  const char* name;
  ExportChoice choice;
  std::vector<std::string> categoryNames;
  std::vector<std::string> checkedContacts;
  std::vector<std::string> exported;
};

TEST_F(CsvExchangeTest, ExportWritesTheChosenContactsInStoreOrder) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> contacts = {
      {"Ann", {"General", "Work"}}, {"Bob", {"General"}}, {"Cid", {"Family"}}, {"Dan", {"Work", "Family"}}, {"Eve", {}},
  };
  // Cases name contacts, while a selection takes ids; this map translates between them.
  std::map<std::string, std::int32_t> ids;
  for (const auto& [name, categories] : contacts) ids[name] = addContact(name, categories);

  const std::vector<ExportCase> cases = {
      {"all", ExportChoice::AllContacts, {}, {}, {"Ann", "Bob", "Cid", "Dan", "Eve"}},
      {"all, whatever is ticked", ExportChoice::AllContacts, {"Work"}, {"Bob"}, {"Ann", "Bob", "Cid", "Dan", "Eve"}},
      {"one category", ExportChoice::ContactsOfCategories, {"Work"}, {}, {"Ann", "Dan"}},
      {"two categories, each contact once",
       ExportChoice::ContactsOfCategories,
       {"Work", "Family"},
       {},
       {"Ann", "Cid", "Dan"}},
      {"category names compare with letter case", ExportChoice::ContactsOfCategories, {"work"}, {}, {}},
      {"no category ticked", ExportChoice::ContactsOfCategories, {}, {"Ann"}, {}},
      {"checked, in store order whatever the check order",
       ExportChoice::CheckedContacts,
       {},
       {"Eve", "Ann", "Cid"},
       {"Ann", "Cid", "Eve"}},
      {"nothing checked", ExportChoice::CheckedContacts, {"Work"}, {}, {}},
  };
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExportSelection selection{c.choice, c.categoryNames, {}};
    // at() throws on a name that was never added, so a misspelt case cannot pass as an empty
    // selection.
    for (const std::string& name : c.checkedContacts) selection.contactIds.push_back(ids.at(name));
    // The same file is written in each round, so this also covers replacing an earlier export.
    exportContactsToCsv(store(), "out.csv", selection, ownFiles());
    EXPECT_EQ(exportedNames("out.csv"), c.exported);
  }
  EXPECT_TRUE(m_ui.messages.empty()) << ::testing::PrintToString(m_ui.texts());
}

// A fault is switched on just before the export and must be taken back right after it, since the
// limits hold for the whole process.
struct ExportFault {
  const char* name;
  std::function<void()> inject;
  std::function<void()> remove;
};

TEST_F(CsvExchangeTest, AFailedExportLeavesAnExistingFileAsItWas) {
  // More than the writer buffers at once, so a full disk shows part way.
  for (int i = 0; i < 400; ++i) {
    ContactTexts texts;
    // Thirteen texts of 40 letters with separators, "General" and the line end make 542 bytes a
    // row, so 400 rows come to 216,800 bytes, far over the 16 KiB limit set below.
    texts.fill(std::string(40, static_cast<char>('a' + i % 26)));
    addContact(texts, {"General"});
  }
  const std::string old = kHeaderLine + row("Old contact", "General");
  const fs::path target = "contacts.csv";

  // Kept to restore the limit later. The faults lower only the soft limit and pass rlim_max on,
  // because an unprivileged process could not raise a lowered hard limit again.
  rlimit unlimited{};
  ::getrlimit(RLIMIT_FSIZE, &unlimited);
  const std::vector<ExportFault> faults = {
      {"the disk fills up part way",
       [&unlimited] {
         // By default this signal ends the process when a write passes the limit. Ignored, it lets
         // the write fail with an error that the export can report.
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit small{16 * 1024, unlimited.rlim_max};
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       [&unlimited] { ::setrlimit(RLIMIT_FSIZE, &unlimited); }},
      {"nothing can be written",
       [&unlimited] {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit none{0, unlimited.rlim_max};
         ::setrlimit(RLIMIT_FSIZE, &none);
       },
       [&unlimited] { ::setrlimit(RLIMIT_FSIZE, &unlimited); }},
  };
  for (const ExportFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Written before the fault is switched on, as the limit would stop this write as well.
    writeFileBytes(target, old);

    fault.inject();
    // EXPECT rather than ASSERT: the test must go on to lift the limit even when nothing is
    // thrown.
    EXPECT_THROW(exportContactsToCsv(store(), target.string(), {}, ownFiles()), std::system_error);
    fault.remove();

    EXPECT_EQ(readFileBytes(target), old);
    EXPECT_FALSE(test::temporaryFileLeftFor(target));
  }

  // Here reading the contacts fails instead of writing the file. It comes last because the store
  // stays disconnected afterwards.
  database().disconnect();
  EXPECT_THROW(exportContactsToCsv(store(), target.string(), {}, ownFiles()), std::runtime_error);
  EXPECT_EQ(readFileBytes(target), old);
}

TEST_F(CsvExchangeTest, ExportNeverReplacesTheProgramsOwnFiles) {
  addContact("Ann", {"General"});
  // The last entry spells the settings file with a leading "./", so it must be refused although
  // its text differs from the plain name.
  for (const char* own : {kSettingsFileName, "data.db", "./settings.bin"}) {
    SCOPED_TRACE(own);
    const std::string before = readFileBytes(own);
    EXPECT_THROW(exportContactsToCsv(store(), own, {}, ownFiles()), std::invalid_argument);
    EXPECT_EQ(readFileBytes(own), before);
  }
  // The refusals must also leave the open store connected and its contact in place.
  EXPECT_TRUE(database().isConnected());
  EXPECT_EQ(store().allContacts().size(), 1u);
}

}  // namespace
}  // namespace tolvane
