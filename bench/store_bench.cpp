// Reads of the contact store against bare sqlite3 code doing the same reads
// (the contacts and the categories of each) on the same file in the same run.
// Prints one line per measure, ending in the ratio of the two.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "store/contact.h"
#include "store/database.h"

namespace {

using namespace tolvane;

constexpr int kContacts = 100000;
// An odd number, so median() returns a time that was really measured: index 7 / 2 = 3 of the
// sorted seven.
constexpr int kRounds = 7;

// What the bare code reads per contact: the same texts and categories.
struct BareContact {
  std::int32_t id = 0;
  std::string texts[kContactTextCount];
  std::vector<std::pair<std::int32_t, std::string>> categories;
};

// Reads in two passes, contacts first and then the category links, and joins them in memory by
// contact id. A single joined query would repeat the texts of a contact for each of its
// categories.
class BareReader : public bench::BareConnection {
public:
  using BareConnection::BareConnection;

  // The contacts of `contactsSql`, then their categories from `linksSql`
  // (rows of contact id, category id, category name), both taking `bind`.
  std::vector<BareContact> read(const char* contactsSql, const char* linksSql,
                                const std::function<void(sqlite3_stmt*)>& bind) {
    std::vector<BareContact> contacts;
    sqlite3_stmt* statement = prepare(contactsSql);
    bind(statement);
    // Relies on the column order of SELECT *: the id in column 0, the texts from column 1 on.
    // Columns after them, such as those of the joined link table, are left unread.
    while (sqlite3_step(statement) == SQLITE_ROW) {
      BareContact& contact = contacts.emplace_back();
      contact.id = sqlite3_column_int(statement, 0);
      for (std::size_t i = 0; i < kContactTextCount; ++i) {
        const int column = static_cast<int>(i) + 1;
        // SQLite owns this text and may drop it at the next step, so it is copied at once. The
        // byte count is asked for after the text, so that it fits the UTF-8 form. NULL leaves the
        // string empty.
        const unsigned char* text = sqlite3_column_text(statement, column);
        if (text != nullptr) {
          contact.texts[i].assign(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        }
      }
    }
    sqlite3_finalize(statement);

    // Maps an id to an index and not to a pointer, so each link row finds its contact without a
    // search through the vector.
    std::unordered_map<std::int32_t, std::size_t> positions;
    positions.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) positions.emplace(contacts[i].id, i);
    statement = prepare(linksSql);
    // The same function binds both statements, so ?1 and ?2 must mean the same in `contactsSql`
    // and `linksSql`.
    bind(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      auto found = positions.find(sqlite3_column_int(statement, 0));
      // A link to a contact that the first query didn't return is passed over.
      if (found == positions.end()) continue;
      contacts[found->second].categories.emplace_back(sqlite3_column_int(statement, 1),
                                                      reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
    }
    sqlite3_finalize(statement);
    return contacts;
  }
};

// fillStore() takes its remainders by 16 for these and by 8 for the surnames; the numbers must
// follow if the lists change length.
const char* const kFirstNames[] = {"Anna",   "Jonathan", "Susanne", "Bob",   "Maria", "Ole",   "Chiara", "Ivan",
                                   "Fatima", "Kenji",    "Lucía",   "Piotr", "Grace", "Tomás", "Aisha",  "Erik"};
const char* const kSurnames[] = {"Smith", "García", "Müller", "Rossi", "Novak", "O'Brien", "Kowalski", "Tanaka"};

void fillStore(ContactStore& store) {
  std::vector<Category> extra;
  for (const char* name : {"Friends", "Work", "Family", "Chess club"}) {
    extra.emplace_back(name, store.addCategory(name));
  }
  // One transaction around the loop: otherwise SQLite would commit at least once for each of the
  // 100,000 contacts, and filling would take far longer.
  ScopedTransaction transaction(store.database());
  for (int i = 0; i < kContacts; ++i) {
    const std::string n = std::to_string(i);
    const std::string first = kFirstNames[i % 16];
    // The surname moves on after each round of 16 first names, so pairs repeat after 128 contacts.
    // Contact 17 has first name 17 % 16 = 1 and surname 17 / 16 = 1: Jonathan García.
    const std::string last = kSurnames[(i / 16) % 8];
    // Every contact is in category 1, so the reads of that category in main return the whole
    // store.
    std::vector<Category> categories = {Category("General", 1)};
    for (std::size_t k = 0; k < extra.size(); ++k) {
      // The divisors are 7, 10, 13 and 16. Contact 70 gets the first two extra categories, contact
      // 0 gets all four, and many get none.
      if (i % static_cast<int>(7 + 3 * k) == 0) categories.push_back(extra[k]);
    }
    // substr counts bytes, not letters; the first three bytes of each listed name are ASCII, so no
    // accented letter is cut in two.
    Contact contact(
        {first, last, first.substr(0, 3) + n, "+1 555 " + n, "+1 666 " + n, n + " Long Street", "Springfield", "Ohio",
         "United States", "4" + n, first + "." + n + "@example.org", "https://example.org/~" + n,
         "Met at the conference in " + n + "; likes tea, chess and long walks."},
        std::move(categories));
    store.insertContact(contact);
  }
  transaction.commit();
}

double milliseconds(const std::function<std::size_t()>& read, std::size_t& count) {
  auto start = std::chrono::steady_clock::now();
  count = read();
  auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

// Takes a copy, so the caller's order stays as it is. The vector must not be empty; with an even
// count it gives the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the two sides in turn within each round, so that a warming cache or a busy machine touches
// both alike. The counts compared are those of the last round.
bool Measure(const std::string& label, const std::function<std::size_t()>& ours,
             const std::function<std::size_t()>& bare) {
  std::vector<double> oursMs, bareMs;
  std::size_t oursCount = 0, bareCount = 0;
  for (int round = 0; round < kRounds; ++round) {
    oursMs.push_back(milliseconds(ours, oursCount));
    bareMs.push_back(milliseconds(bare, bareCount));
  }
  // Different counts mean that the sides didn't read the same contacts, so no ratio is printed.
  if (oursCount != bareCount) {
    std::fprintf(stderr, "%s: %zu contacts read, bare read %zu\n", label.c_str(), oursCount, bareCount);
    return false;
  }
  const double a = median(oursMs), b = median(bareMs);
  std::printf("%s %zu: %.0f ms vs bare %.0f ms = %.2fx\n", label.c_str(), oursCount, a, b, a / b);
  return true;
}

// The inner SELECT picks the contacts in category ?1, the outer one lists all their categories: a
// contact in 1 and in one more gives two rows.
constexpr const char* kLinksOfCategory =
    "SELECT link.contact_id, category.id, category.name FROM contact_has_category AS link, category "
    "WHERE category.id = link.category_id AND link.contact_id IN "
    "(SELECT contact_id FROM contact_has_category WHERE category_id = ?1) ORDER BY link.contact_id, link.category_id";

}  // namespace

int main() {
  bench::ScratchStore scratch("tolvane-bench");
  ContactStore& store = scratch.store();
  fillStore(store);

  // Combined with &= so that a failed measure doesn't keep the later ones from running, yet still
  // decides the exit status.
  bool ok = true;
  {
    // A second connection to the same file, opened after fillStore() has committed, so it sees all
    // the contacts. The block closes it before `scratch` goes away.
    BareReader bare(scratch.session().databasePath(), std::string(scratch.session().databaseKey()));
    ok &= Measure(
        "GetContactsOfCategory", [&store] { return store.contactsOfCategory(1).size(); },
        [&bare] {
          return bare
              .read(
                  "SELECT * FROM contact, contact_has_category WHERE contact.id = contact_has_category.contact_id "
                  "AND contact_has_category.category_id = ?1",
                  kLinksOfCategory, [](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, 1); })
              .size();
        });
    ok &= Measure(
        "SearchContacts name 'an'",
        [&store] {
          return store.findContacts({"an", ContactField::Name, 1}).size();
        },
        [&bare] {
          return bare
              .read(
                  "SELECT * FROM contact, contact_has_category WHERE contact.id = contact_has_category.contact_id "
                  "AND contact_has_category.category_id = ?1 AND contact.name LIKE ?2",
                  "SELECT link.contact_id, category.id, category.name FROM contact_has_category AS link, category "
                  "WHERE category.id = link.category_id AND link.contact_id IN (SELECT contact.id FROM contact, "
                  "contact_has_category WHERE contact.id = contact_has_category.contact_id AND "
                  "contact_has_category.category_id = ?1 AND contact.name LIKE ?2) "
                  "ORDER BY link.contact_id, link.category_id",
                  [](sqlite3_stmt* s) {
                    sqlite3_bind_int(s, 1, 1);
                    // The literal lives as long as the program, so SQLITE_STATIC spares a copy; -1
                    // means up to the terminating zero. LIKE ignores the case of ASCII letters by
                    // default, so this finds Anna as well as Ivan.
                    sqlite3_bind_text(s, 2, "%an%", -1, SQLITE_STATIC);
                  })
              .size();
        });
    ok &= Measure(
        "GetAllContacts", [&store] { return store.allContacts().size(); },
        [&bare] {
          return bare
              .read("SELECT * FROM contact;",
                    "SELECT link.contact_id, category.id, category.name FROM contact_has_category AS link, category "
                    "WHERE category.id = link.category_id ORDER BY link.contact_id, link.category_id",
                    [](sqlite3_stmt*) {})
              .size();
        });
  }

  return ok ? 0 : 1;
}
