// CSV import and export of 100,000 contacts against bare sqlite3 code that
// inserts, or selects, the same rows in one transaction on the same file in
// the same run. Prints one line per measure, ending in the ratio of the two.
// The import is the window's and tolvane-cli's: the plan (read, checked,
// duplicates found), then the plan applied.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "csv/csv_exchange.h"
#include "csv/csv_reader.h"
#include "csv/csv_writer.h"
#include "exchange/contact_import.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "store/contact.h"
#include "store/database.h"

namespace {

using namespace tolvane;

// Sets how many samples are made, and Measure::run checks each round's count against it, so every
// sample has to reach the store.
constexpr int kContacts = 100000;
// Keep the rounds odd: median() then picks a true middle value, the third of five.
constexpr int kImportRounds = 5;
constexpr int kExportRounds = 5;
// Both names are relative and land in the scratch folder, because ScratchStore makes that folder
// the working directory. They are removed with it.
constexpr const char* kImportFile = "import.csv";
constexpr const char* kExportFile = "export.csv";

struct SampleContact {
  ContactTexts texts;
  std::vector<std::string> categories;
};

// makeSamples() hard-codes the lengths 16 and 8 of this list and the next, so a change to either
// needs a change there. Their product is the 128 different full names.
const char* const kFirstNames[] = {"Anna",   "Jonathan", "Susanne", "Bob",   "Maria", "Ole",   "Chiara", "Ivan",
                                   "Fatima", "Kenji",    "Lucía",   "Piotr", "Grace", "Tomás", "Aisha",  "Erik"};
const char* const kSurnames[] = {"Smith", "García", "Müller", "Rossi", "Novak", "O'Brien", "Kowalski", "Tanaka"};
// The position in this list sets how often a category is used, and main() adds each name to the
// store before the ids are looked up.
const char* const kExtraCategories[] = {"Friends", "Work", "Family", "Chess club"};

// Builds the contacts from the index alone, so each run measures the same data. The texts stand in
// the column order that the bare insert binds them in.
std::vector<SampleContact> makeSamples() {
  std::vector<SampleContact> samples;
  samples.reserve(kContacts);
  for (int i = 0; i < kContacts; ++i) {
    const std::string n = std::to_string(i);
    const std::string first = kFirstNames[i % 16];
    // The surname moves on once per 16 contacts: contact 17 is Jonathan García, and contact 128 is
    // Anna Smith again, as contact 0 was.
    const std::string last = kSurnames[(i / 16) % 8];
    SampleContact& sample = samples.emplace_back();
    // Some texts need quotes in the file: commas, quotation marks, line breaks.
    sample.texts = {first,
                    last,
                    first.substr(0, 3) + n,
                    "+1 555 " + n,
                    "+1 666 " + n,
                    n + " Long Street, Apt \"" + n + "\"",
                    "Springfield",
                    "Ohio",
                    "United States",
                    "4" + n,
                    first + "." + n + "@example.org",
                    "https://example.org/~" + n,
                    "Met at the conference in " + n + ";\r\nlikes tea, chess and long walks."};
    // Goes to each contact, so none is without a link.
    sample.categories.push_back(kGeneralCategoryName);
    for (std::size_t k = 0; k < std::size(kExtraCategories); ++k) {
      // The steps are 7, 10, 13 and 16. Contact 70 is divisible by 7 and 10 and so gets General,
      // Friends and Work; contact 0 gets all five.
      if (i % static_cast<int>(7 + 3 * k) == 0) sample.categories.push_back(kExtraCategories[k]);
    }
  }
  return samples;
}

void writeImportFile(const std::vector<SampleContact>& samples) {
  // Binary mode, so that the line breaks inside the comments are not translated on the way to the
  // file.
  std::ofstream out(kImportFile, std::ios::binary);
  CsvWriter writer(out);
  writer.writeRow(kCsvHeader);
  std::string categories;
  for (const SampleContact& sample : samples) {
    for (const std::string& text : sample.texts) writer.writeCell(text);
    categories.clear();
    for (const std::string& name : sample.categories) {
      // Goes before each name but the first, so the cell neither starts nor ends with a separator.
      if (!categories.empty()) categories.push_back(kCategoryNameSeparator);
      categories += name;
    }
    writer.writeCell(categories);
    writer.endRow();
  }
}

// A second connection to the same file, used the plainest way: prepared
// statements stepped by hand inside one transaction.
class BareStore : public bench::BareConnection {
public:
  using BareConnection::BareConnection;

  // Inserts the categories, one contact and its link to each, and to General.
  void insertCategories(const std::vector<std::string>& names) {
    // Takes the write lock at once instead of at the first insert, and makes all the inserts share
    // one commit.
    run("BEGIN IMMEDIATE;");
    sqlite3_stmt* category = prepare("INSERT INTO category VALUES(NULL, ?)");
    sqlite3_stmt* contact = prepare("INSERT INTO contact (id, name) VALUES(NULL, 'Many groups')");
    sqlite3_stmt* link = prepare("INSERT INTO contact_has_category VALUES(?, ?)");
    if (sqlite3_step(contact) != SQLITE_DONE) fail("insert contact");
    sqlite3_reset(contact);
    // Has to be read before the categories go in, since each insert on this connection replaces
    // the last rowid. Using it as the id relies on the id column being the table's rowid.
    const auto id = static_cast<int>(sqlite3_last_insert_rowid(handle()));
    // 1 is the id of General, as in main(), so the contact ends up with one link more than there
    // are names.
    std::vector<int> ids = {1};
    for (const std::string& name : names) {
      // SQLITE_STATIC makes the engine use the caller's bytes without a copy. They must stay
      // unchanged until the step is done, which `names` ensures.
      sqlite3_bind_text(category, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      if (sqlite3_step(category) != SQLITE_DONE) fail("insert category");
      sqlite3_reset(category);
      ids.push_back(static_cast<int>(sqlite3_last_insert_rowid(handle())));
    }
    for (int categoryId : ids) {
      sqlite3_bind_int(link, 1, id);
      sqlite3_bind_int(link, 2, categoryId);
      if (sqlite3_step(link) != SQLITE_DONE) fail("insert link");
      sqlite3_reset(link);
    }
    run("COMMIT;");
  }

  // Inserts each contact and its links, the category ids looked up already.
  void insert(const std::vector<SampleContact>& samples, const std::vector<std::vector<int>>& categoryIds) {
    run("BEGIN IMMEDIATE;");
    // NULL lets the engine pick the id. The thirteen marks must agree with kContactTextCount and
    // the order of the table's columns, since no column is named.
    sqlite3_stmt* contact = prepare("INSERT INTO contact VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* link = prepare("INSERT INTO contact_has_category VALUES(?, ?)");
    for (std::size_t i = 0; i < samples.size(); ++i) {
      for (std::size_t t = 0; t < kContactTextCount; ++t) {
        const std::string& text = samples[i].texts[t];
        // Parameters count from 1, hence t + 1. A reset keeps the old bindings, but this loop
        // replaces each of them for the next contact.
        sqlite3_bind_text(contact, static_cast<int>(t) + 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      }
      if (sqlite3_step(contact) != SQLITE_DONE) fail("insert contact");
      // A stepped statement takes new bindings only after a reset; without it the binds of the
      // next contact would be refused.
      sqlite3_reset(contact);
      const auto id = static_cast<int>(sqlite3_last_insert_rowid(handle()));
      // categoryIds runs parallel to samples: entry i holds the ids for contact i, so it must be
      // at least as long.
      for (int categoryId : categoryIds[i]) {
        sqlite3_bind_int(link, 1, id);
        sqlite3_bind_int(link, 2, categoryId);
        if (sqlite3_step(link) != SQLITE_DONE) fail("insert link");
        sqlite3_reset(link);
      }
    }
    sqlite3_finalize(contact);
    sqlite3_finalize(link);
    run("COMMIT;");
  }

  // Reads every contact's texts and its category names.
  std::size_t select() {
    struct Read {
      std::int32_t id = 0;
      std::string texts[kContactTextCount];
      std::vector<std::string> categories;
    };
    std::vector<Read> contacts;
    // One transaction around both queries, so that the links read second belong to the same state
    // of the store as the contacts read first.
    run("BEGIN;");
    sqlite3_stmt* statement = prepare("SELECT * FROM contact;");
    while (sqlite3_step(statement) == SQLITE_ROW) {
      Read& read = contacts.emplace_back();
      read.id = sqlite3_column_int(statement, 0);
      for (std::size_t t = 0; t < kContactTextCount; ++t) {
        const int column = static_cast<int>(t) + 1;
        // The engine's buffer lasts only until the next step, so the text is copied here, with its
        // length taken from the engine.
        read.texts[t].assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      }
    }
    sqlite3_finalize(statement);
    // Maps a contact's id to its index in `contacts`, so each link row finds its contact without a
    // search through the list.
    std::unordered_map<std::int32_t, std::size_t> positions;
    positions.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) positions.emplace(contacts[i].id, i);
    statement = prepare(
        "SELECT link.contact_id, category.name FROM contact_has_category AS link, category "
        "WHERE category.id = link.category_id ORDER BY link.contact_id, link.category_id");
    while (sqlite3_step(statement) == SQLITE_ROW) {
      auto found = positions.find(sqlite3_column_int(statement, 0));
      if (found != positions.end())
        contacts[found->second].categories.emplace_back(
            reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
    run("COMMIT;");
    return contacts.size();
  }
};

std::size_t storedContactCount(Database& database) {
  ResultSet rows = database.query("SELECT count(*) FROM contact");
  return static_cast<std::size_t>(rows.asInt(0));
}

// Between two measures, so that each inserts into the same empty tables.
void removeAllContacts(Database& database) {
  ScopedTransaction transaction(database);
  // Links go first, so that none is left pointing at a deleted contact. The categories stay, which
  // keeps the ids main() looked up valid.
  database.execute("DELETE FROM contact_has_category");
  database.execute("DELETE FROM contact");
  transaction.commit();
}

// Counts with the CSV reader and not by lines, because each comment holds a line break inside its
// quotes. The header is taken off: 100,001 rows give 100,000, and an empty file gives 0 instead of
// wrapping below zero.
std::size_t exportedRowCount() {
  std::ifstream in(kExportFile, std::ios::binary);
  CsvReader reader(in);
  std::size_t rows = 0;
  for (CsvRow row; reader.readRow(row);) ++rows;
  return rows == 0 ? 0 : rows - 1;
}

double milliseconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

// Sorts its own copy and needs at least one value. For 9, 5, 7, 6 and 30 it gives 7, so one slow
// round does not shift the result.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One measure: `ours` and `bare` take turns, `reset` runs after each, and
// `counted` tells, outside the timing, how many contacts our run handled.
struct Measure {
  std::string label;
  std::string bareLabel;
  int rounds;
  std::function<void()> ours;
  std::function<void()> bare;
  std::function<std::size_t()> counted;
  std::function<void()> reset;

  bool run() const {
    std::vector<double> oursMs, bareMs;
    std::size_t count = 0;
    for (int round = 0; round < rounds; ++round) {
      oursMs.push_back(milliseconds(ours));
      // Must come before reset(), which empties the tables in the import measure.
      count = counted();
      reset();
      bareMs.push_back(milliseconds(bare));
      reset();
      if (count != static_cast<std::size_t>(kContacts)) {
        std::fprintf(stderr, "%s: %zu contacts instead of %d\n", label.c_str(), count, kContacts);
        return false;
      }
    }
    // A ratio above 1 means the program's code is slower: 900 ms against 600 ms prints 1.50x.
    const double a = median(oursMs), b = median(bareMs);
    std::printf("%s %zu contacts: %.0f ms vs %s %.0f ms = %.2fx\n", label.c_str(), count, a, bareLabel.c_str(), b,
                a / b);
    std::fflush(stdout);
    return true;
  }
};

// As the import window does it when told to add the possible duplicates:
// the samples share 128 names, and every row is to be stored.
void importAsTheWindowDoes(ContactStore& store, const std::string& fileName) {
  // Planning is part of the timed work, as is applying the plan.
  const ImportPlan plan = planImport(store, fileName);
  (void)applyImport(store, plan, {DuplicateChoice::Add, false});
}

// One row naming 40,000 categories the store does not have yet, against bare
// inserts of the same categories, contact and links in one transaction.
bool measureManyCategoryNames(ContactStore& store, Database& database, BareStore& bare) {
  constexpr int kNames = 40000;
  std::vector<std::string> names;
  std::string cell;
  for (int i = 0; i < kNames; ++i) {
    names.push_back("Group " + std::to_string(i));
    if (i != 0) cell += kCategoryNameSeparator;
    cell += names.back();
  }
  std::string file;
  // The last column is recognised by its text, so its name must differ from the others or a comma
  // would go missing.
  for (std::string_view column : kCsvHeader) file += std::string(column) + (column == kCsvHeader.back() ? "" : ",");
  // Thirteen commas make fourteen cells: the name, twelve empty texts and the categories. The cell
  // is written without quotes, so neither the names nor the separator may need them.
  file += "\r\nMany groups" + std::string(13, ',') + cell + "\r\n";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first import reads it.
  std::ofstream("names.csv", std::ios::binary) << file;

  auto categoryCount = [&database] {
    ResultSet rows = database.query("SELECT count(*) FROM category");
    return rows.asInt(0);
  };
  // Serves both as a count and as the highest id to keep in reset(), which holds only while the
  // existing ids run from 1 without a gap.
  const int before = categoryCount();
  auto reset = [&database, before] {
    removeAllContacts(database);
    database.execute("DELETE FROM category WHERE id > ?", {before});
  };
  std::vector<double> oursMs, bareMs;
  for (int round = 0; round < kImportRounds; ++round) {
    oursMs.push_back(milliseconds([&store] { importAsTheWindowDoes(store, "names.csv"); }));
    // Taken before reset() deletes the new categories, so it counts what the import made and not
    // the bare inserts.
    const int made = categoryCount() - before;
    reset();
    bareMs.push_back(milliseconds([&] { bare.insertCategories(names); }));
    reset();
    if (made != kNames) {
      std::fprintf(stderr, "category names: %d categories made instead of %d\n", made, kNames);
      return false;
    }
  }
  const double ours = median(oursMs), bareMedian = median(bareMs);
  std::printf("Import %d category names in %zu KB: %.0f ms vs bare insert %.0f ms = %.2fx\n", kNames,
              file.size() / 1024, ours, bareMedian, ours / bareMedian);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main() {
  // Comes first because it changes the working directory, which the file names used below depend
  // on. Being declared first, it is also destroyed last.
  bench::ScratchStore scratch("tolvane-csv-bench");
  ContactStore& store = scratch.store();
  Database& database = scratch.database();

  const std::vector<SampleContact> samples = makeSamples();
  writeImportFile(samples);
  std::map<std::string, int> categoryIds = {{kGeneralCategoryName, 1}};
  for (const char* name : kExtraCategories) categoryIds[name] = store.addCategory(name);
  // Resolved ahead of time, so the bare insert is timed without any name lookup. at() throws if a
  // sample names a category missing from the map.
  std::vector<std::vector<int>> sampleCategoryIds;
  for (const SampleContact& sample : samples) {
    std::vector<int>& ids = sampleCategoryIds.emplace_back();
    for (const std::string& name : sample.categories) ids.push_back(categoryIds.at(name));
  }

  bool ok = true;
  {
    // The inner block closes this connection before the scratch store removes its folder.
    BareStore bare(scratch.session().databasePath(), std::string(scratch.session().databaseKey()));
    // `&=` does not short-circuit, so the later measures still run after one has failed, and the
    // exit code tells of it.
    ok &= Measure{
        "Import",
        "bare insert",
        kImportRounds,
        [&store] { importAsTheWindowDoes(store, kImportFile); },
        [&] { bare.insert(samples, sampleCategoryIds); },
        [&database] { return storedContactCount(database); },
        [&database] {
          removeAllContacts(database);
        }}.run();

    ok &= measureManyCategoryNames(store, database, bare);

    // The measures before leave the tables empty, so the contacts are put back, untimed, for the
    // export. Neither side of that measure changes the store, so its reset does nothing.
    bare.insert(samples, sampleCategoryIds);
    ok &= Measure{
        "ExportContactsToCsv",
        "bare select",
        kExportRounds,
        [&store, &scratch] {
          exportContactsToCsv(store, kExportFile, {},
                              {scratch.session().settingsPath(), scratch.session().databasePath()});
        },
        [&bare] { bare.select(); },
        exportedRowCount,
        [] {}}.run();
  }

  return ok ? 0 : 1;
}
