// Importing 100,000 contacts from a vCard 4.0 file against importing the same
// contacts from the program's own CSV file, both planned (read, duplicates
// looked for) and applied in one transaction, in the same run on the same
// store. Prints the median of each, in elapsed and in processor time, and
// the ratio of the processor times, which a machine shared with other work
// disturbs far less than the elapsed ones.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "csv/csv_exchange.h"
#include "csv/csv_writer.h"
#include "exchange/contact_import.h"
#include "store/contact.h"
#include "store/database.h"
#include "vcard/vcard_writer.h"

namespace {

using namespace tolvane;

constexpr int kContacts = 100000;
constexpr int kRounds = 5;

// Names are picked by index, so the data is the same in each run, and some hold letters that take
// two bytes in UTF-8 or an apostrophe.
const char* const kFirstNames[] = {"Anna",   "Jonathan", "Susanne", "Bob",   "Maria", "Ole",   "Chiara", "Ivan",
                                   "Fatima", "Kenji",    "Lucía",   "Piotr", "Grace", "Tomás", "Aisha",  "Erik"};
const char* const kSurnames[] = {"Smith", "García", "Müller", "Rossi", "Novak", "O'Brien", "Kowalski", "Tanaka"};
const char* const kCategories[] = {"Friends", "Work", "Family", "Chess club"};

// The first name changes with each contact and the surname after every 16, so contact 17 is
// "Jonathan" "García 17". The running number in the last name keeps each contact distinct from the
// others.
std::vector<Contact> makeContacts() {
  std::vector<Contact> contacts;
  contacts.reserve(kContacts);
  for (int i = 0; i < kContacts; ++i) {
    const std::string n = std::to_string(i);
    const std::string first = kFirstNames[i % 16];
    const std::string last = std::string(kSurnames[(i / 16) % 8]) + " " + n;
    // The quotes, semicolon, commas and line break make both formats do their quoting or escaping
    // work. substr counts bytes: "Lucía" gives "Luc", but a name with an accented letter among its
    // first three would be cut inside a character.
    ContactTexts texts = {first,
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
                          "Met at the conference in " + n + ";\nlikes tea, chess and long walks."};
    std::vector<Category> categories = {Category(kGeneralCategoryName, 1)};
    for (std::size_t k = 0; k < std::size(kCategories); ++k) {
      // The steps are 7, 10, 13 and 16, so contact 70 gets Friends and Work beside General, and
      // contact 0 gets all four. The ids run on from General's 1.
      if (i % static_cast<int>(7 + 3 * k) == 0) categories.emplace_back(kCategories[k], static_cast<int>(k) + 2);
    }
    contacts.emplace_back(texts, categories);
  }
  return contacts;
}

// Each row holds the contact's texts and then one cell with its category names joined by the
// separator. The stream closes on return, so the file is complete before an import reads it.
void writeOwnCsv(const std::vector<Contact>& contacts) {
  std::ofstream out("contacts.csv", std::ios::binary);
  CsvWriter writer(out);
  writer.writeRow(kCsvHeader);
  for (const Contact& contact : contacts) {
    for (const std::string& text : contact.texts()) writer.writeCell(text);
    std::string names;
    for (const Category& category : contact.categories()) {
      if (!names.empty()) names.push_back(kCategoryNameSeparator);
      names += category.name();
    }
    writer.writeCell(names);
    writer.endRow();
  }
}

struct Timing {
  double elapsed;
  double processor;
};

// Counts the time of all threads of the process: 2 s and 500,000,000 ns give 2500.
double processorMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Braces evaluate from left to right, so the elapsed time is taken before the processor clock is
// read again.
Timing measure(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const double processorStart = processorMilliseconds();
  work();
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
          processorMilliseconds() - processorStart};
}

// Takes a copy because sorting reorders it. Needs at least one value; with five rounds, index 2 is
// the third smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::size_t storedCount(Database& database) {
  ResultSet rows = database.query("SELECT count(*) FROM contact");
  return static_cast<std::size_t>(rows.asInt(0));
}

// Links go before the contacts they belong to, so no link is left without its contact.
void removeAllContacts(Database& database) {
  ScopedTransaction transaction(database);
  database.execute("DELETE FROM contact_has_category");
  database.execute("DELETE FROM contact");
  transaction.commit();
}

}  // namespace

int main() {
  bench::ScratchStore scratch("tolvane-vcard-bench");
  ContactStore& store = scratch.store();
  Database& database = scratch.database();
  const std::vector<Contact> contacts = makeContacts();
  writeOwnCsv(contacts);
  writeVcardFile("contacts.vcf", contacts, std::vector<VcardIdentity>(contacts.size()), VcardVersion::V4);

  // Planning and applying both run inside the timed call.
  auto import = [&store](const char* file) {
    const ImportPlan plan = planImport(store, file);
    (void)applyImport(store, plan, {});
  };
  std::vector<double> vcardMs, csvMs, vcardCpu, csvCpu;
  for (int round = 0; round < kRounds; ++round) {
    const Timing vcard = measure([&] { import("contacts.vcf"); });
    const std::size_t fromVcard = storedCount(database);
    // The store is emptied between the two imports, outside the timing, so that the second does
    // not meet the first one's contacts as duplicates.
    removeAllContacts(database);
    const Timing csv = measure([&] { import("contacts.csv"); });
    const std::size_t fromCsv = storedCount(database);
    removeAllContacts(database);
    // Times are comparable only if both imports stored every contact, so a differing count ends
    // the run with status 1.
    if (fromVcard != kContacts || fromCsv != kContacts) {
      std::fprintf(stderr, "stored %zu from vCard and %zu from CSV instead of %d\n", fromVcard, fromCsv, kContacts);
      return 1;
    }
    vcardMs.push_back(vcard.elapsed);
    csvMs.push_back(csv.elapsed);
    vcardCpu.push_back(vcard.processor);
    csvCpu.push_back(csv.processor);
  }
  std::printf(
      "vCard import %d contacts: %.0f ms vs own CSV import %.0f ms elapsed, processor time %.0f ms vs %.0f ms = "
      "%.2fx\n",
      kContacts, median(vcardMs), median(csvMs), median(vcardCpu), median(csvCpu), median(vcardCpu) / median(csvCpu));
  return 0;
}
