// The main window, headless, on stores of 100,000 and 1,000,000 contacts,
// against bare sqlite3 code reading the same rows from the same file in the
// same run. Each measure runs from the call a user's action makes to the list
// drawn; it prints one line per measure ending in the ratio of the two, and
// the resident memory of the window with the list shown and after repeated
// refills. The test store is built and closed before the window opens, and
// the memory the building took is handed back first, so the figures are the
// window's.
//
// Usage: tolvane_main_window_bench [contacts...]   (default: 100000 1000000)

#include <malloc.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "gui/contact_columns.h"
#include "gui/lock_panel.h"
#include "gui/main_window.h"
#include "gui/search_widget.h"

namespace {

using namespace tolvane;

constexpr int kRounds = 3;
// The resident memory the window may take with a million contacts listed.
constexpr int kGoalContacts = 1000000;
constexpr double kGoalMb = 150.0;
constexpr int kRefills = 20;
constexpr double kGoalGrowth = 1.10;
// Half the names hold it, in upper case: the search has to fold letters
// beyond ASCII to find them. Nothing else holds it.
const char* const kSearchText = "\xC3\xA9milie";

struct BareRow {
  std::int32_t id = 0;
  std::string name, surname, nickname;
};

// The baseline: the rows the list shows, read into memory the plainest way.
class BareLister : public bench::BareConnection {
public:
  using BareConnection::BareConnection;

  std::size_t read(const char* sql, const char* pattern = nullptr) {
    std::vector<BareRow> rows;
    sqlite3_stmt* statement = prepare(sql);
    if (pattern != nullptr) sqlite3_bind_text(statement, 1, pattern, -1, SQLITE_STATIC);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      BareRow& row = rows.emplace_back();
      row.id = sqlite3_column_int(statement, 0);
      for (int column = 1; column <= 3; ++column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        std::string value =
            text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(statement, column));
        (column == 1 ? row.name : column == 2 ? row.surname : row.nickname) = std::move(value);
      }
    }
    sqlite3_finalize(statement);
    return rows.size();
  }
};

constexpr const char* kAllOfGeneral =
    "SELECT contact.id, contact.name, contact.surname, contact.nickname FROM contact, contact_has_category "
    "WHERE contact.id = contact_has_category.contact_id AND contact_has_category.category_id = 1";
// Filtering as one types, in every field of every contact: the plain
// engine's LIKE over the thirteen columns, which folds ASCII letters only
// (the search folds all of them, and finds the same rows).
constexpr const char* kMatchingAnywhere =
    "SELECT id, name, surname, nickname FROM contact WHERE name LIKE ?1 OR surname LIKE ?1 OR nickname LIKE ?1 "
    "OR telephone LIKE ?1 OR mobiletelephone LIKE ?1 OR address LIKE ?1 OR city LIKE ?1 OR stateprovince LIKE ?1 "
    "OR country LIKE ?1 OR zip LIKE ?1 OR email LIKE ?1 OR webpage LIKE ?1 OR comments LIKE ?1";
constexpr const char* kMatchingAnywherePattern = "%milie%";
// Filtering at a million contacts must feed the first screen in about as
// long as a bare scan of the table takes.
constexpr double kGoalFilterRatio = 1.5;
constexpr const char* kMatchingOfGeneral =
    "SELECT contact.id, contact.name, contact.surname, contact.nickname FROM contact, contact_has_category "
    "WHERE contact.id = contact_has_category.contact_id AND contact_has_category.category_id = 1 "
    "AND contact.name LIKE '%milie%'";

// Every contact in "General", every tenth also in "Work" (listed after
// "General", so an unlock lists all contacts); names in
// scrambled order, half of them "ÉMILIE ...", with all thirteen texts filled.
void fillStore(ContactStore& store, const std::string& file, const std::string& key, int contacts) {
  store.addCategory("Work");
  bench::BareConnection bare(file, key);
  bare.run("BEGIN;");
  const std::string count = std::to_string(contacts);
  const std::string insert =
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
      " - 1) "
      "INSERT INTO contact SELECT NULL, "
      "CASE i % 2 WHEN 0 THEN '\xC3\x89MILIE ' ELSE 'Bob ' END || ((i * 7919) % " +
      count +
      "), "
      "CASE i % 4 WHEN 0 THEN 'Smith' WHEN 1 THEN 'M\xC3\xBCller' WHEN 2 THEN 'O''Brien' ELSE 'Garc\xC3\xAD"
      "a' END "
      "|| ((i * 104729) % 1000), "
      "'nick' || ((i * 31) % 5000), '+1 555 ' || i, '+1 666 ' || i, i || ' Long Street', 'Springfield', 'Ohio', "
      "'United States', '4' || i, 'someone.' || i || '@example.org', 'https://example.org/~' || i, "
      "'Met at the conference in ' || i || '; likes tea, chess and long walks.' FROM n;";
  bare.run(insert.c_str());
  bare.run("INSERT INTO contact_has_category SELECT id, 1 FROM contact;");
  bare.run(
      "INSERT INTO contact_has_category SELECT contact.id, category.id FROM contact, category "
      "WHERE category.name = 'Work' AND contact.id % 10 = 0;");
  bare.run("COMMIT;");
}

double elapsedMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string wanted = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(wanted, 0) == 0) return std::strtol(line.c_str() + wanted.size(), nullptr, 10);
  }
  return -1;
}

class WindowBench {
public:
  explicit WindowBench(bench::ScratchStore& scratch) : m_scratch(scratch), m_window(scratch.session()) {
    m_contactList = m_window.findChild<QTreeView*>(QStringLiteral("contactList"));
    m_categoryList = m_window.findChild<QTreeView*>(QStringLiteral("categoryList"));
    m_passwordEdit = m_window.findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
    m_searchEdit = m_window.findChild<QLineEdit*>(QStringLiteral("searchEdit"));
    m_searchRow = m_window.findChild<SearchWidget*>();
    m_searchByCombo = m_window.findChild<QComboBox*>(QStringLiteral("searchByCombo"));
    m_searchScopeCombo = m_window.findChild<QComboBox*>(QStringLiteral("searchScopeCombo"));
    m_window.resize(900, 700);
    // The first show unlocks with the program password and lists General.
    m_window.show();
    unlocked();
  }

  bool run() {
    BareLister bare(m_scratch.session().databasePath(), std::string(m_scratch.session().databaseKey()));
    const auto all = [&] { return bare.read(kAllOfGeneral); };
    const auto matching = [&] { return bare.read(kMatchingOfGeneral); };
    bool ok = true;
    ok &= measure(
        "unlock to list shown", all, [&] { m_window.lock(); },
        [&] {
          m_passwordEdit->setText(QString::fromStdString(std::string(m_scratch.session().programPassword())));
          m_window.findChild<tolvane::LockPanel*>()->tryTypedPassword();
          unlocked();
        });
    ok &= measure(
        "category click (General)", all, [&] { selectCategory("Work"); }, [&] { selectCategory("General"); });
    // A click on the header after the list is shown, through the header's
    // own mouse handling as in the program: the rows come in the store's
    // order each time, not sorted already by the round before.
    ok &= measure(
        "sort by name (header click)", all, [&] { m_window.showSelectedCategory(); },
        [&] { clickHeader(MainWindow::kContactNameColumn); });
    ok &= measure(
        "search name in the category, half match", matching, [&] { searchNameInCategory(); },
        [&] { m_searchRow->searchNow(); });
    ok &= measure(
        "reset search", all, [&] { m_searchRow->searchNow(); }, [&] { m_searchRow->resetSearch(); });
    return ok;
  }

  // Filtering as the user types, every field of every category, from the
  // end of the pause after the last key to the first screen drawn; before
  // any header click, so the rows are listed as the store gives them.
  bool measureFilter(int contacts) {
    BareLister bare(m_scratch.session().databasePath(), std::string(m_scratch.session().databaseKey()));
    m_searchByCombo->setCurrentIndex(0);
    m_searchScopeCombo->setCurrentIndex(0);
    const bool ok = measure(
        "filter as one types (all fields, all categories; after the 150 ms pause)",
        [&] { return bare.read(kMatchingAnywhere, kMatchingAnywherePattern); },
        [&] {
          m_searchRow->resetSearch();
          m_searchEdit->setText(QString::fromUtf8(kSearchText));
        },
        [&] { m_searchRow->searchNow(); }, contacts == kGoalContacts ? kGoalFilterRatio : 0.0);
    m_searchRow->resetSearch();
    return ok;
  }

  // Resident memory with the list shown, then after the category is
  // switched, sorted and searched again and again: a leak or a copy kept per
  // refill shows as growth.
  void measureMemory(int contacts) {
    drawn();
    const long shown = statusKb("VmRSS");
    const int rows = m_contactList->model()->rowCount();
    if (contacts == kGoalContacts) {
      std::printf("  resident memory after unlock, %d rows shown: %.1f MB, goal at most %.0f MB: %s\n", rows,
                  shown / 1024.0, kGoalMb, shown / 1024.0 <= kGoalMb ? "met" : "NOT met");
    } else {
      std::printf("  resident memory after unlock, %d rows shown: %.1f MB\n", rows, shown / 1024.0);
    }
    for (int i = 0; i < kRefills; ++i) {
      selectCategory("Work");
      drawn();
      selectCategory("General");
      clickHeader(MainWindow::kContactSurnameColumn);
      searchNameInCategory();
      m_searchRow->searchNow();
      m_searchRow->resetSearch();
      drawn();
    }
    const long after = statusKb("VmRSS");
    const double growth = static_cast<double>(after) / static_cast<double>(shown);
    std::printf(
        "  resident memory after %d refills (each a category switch, a sort, a search and a reset): %.1f MB "
        "= %.2fx, goal at most %.2fx: %s\n",
        kRefills, after / 1024.0, growth, kGoalGrowth, growth <= kGoalGrowth ? "met" : "NOT met");

    // Further columns cost only while shown: their texts are read then.
    const ContactField further[] = {ContactField::MobileTelephone, ContactField::City, ContactField::Email};
    auto* columns = m_window.findChild<tolvane::ContactColumns*>();
    for (ContactField field : further) columns->showColumn(field, true);
    drawn();
    std::printf("  resident memory with the cellphone, city and email columns shown too: %.1f MB\n",
                statusKb("VmRSS") / 1024.0);
    for (ContactField field : further) columns->showColumn(field, false);
    drawn();
  }

private:
  void searchNameInCategory() {
    m_searchByCombo->setCurrentIndex(1);     // the name
    m_searchScopeCombo->setCurrentIndex(1);  // this category
    m_searchEdit->setText(QString::fromUtf8(kSearchText));
  }

  // The password is checked off the window thread: until its answer is
  // applied and the list drawn.
  void unlocked() {
    while (m_window.unlockRunning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    drawn();
  }

  void drawn() {
    QApplication::processEvents();
    m_contactList->viewport()->repaint();
  }

  void clickHeader(int column) {
    QHeaderView* header = m_contactList->header();
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    // The arrow shows only once the window has sorted by that column.
    if (!header->isSortIndicatorShown() || header->sortIndicatorSection() != column)
      throw std::runtime_error("a click on the header did not sort the list");
  }

  void selectCategory(const char* name) {
    QAbstractItemModel* model = m_categoryList->model();
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, QString::fromLatin1(name), 1, Qt::MatchExactly);
    if (found.isEmpty()) return;
    m_categoryList->setCurrentIndex(found.constFirst());
    m_window.showSelectedCategory();
  }

  // A goal of 0 prints no verdict.
  bool measure(const char* label, const std::function<std::size_t()>& bare, const std::function<void()>& prepare,
               const std::function<void()>& action, double goalRatio = 0.0) {
    std::vector<double> oursMs, bareMs;
    std::size_t bareCount = 0;
    for (int round = 0; round < kRounds; ++round) {
      prepare();
      drawn();
      oursMs.push_back(elapsedMs([&] {
        action();
        drawn();
      }));
      bareMs.push_back(elapsedMs([&] { bareCount = bare(); }));
    }
    const auto shown = static_cast<std::size_t>(m_contactList->model()->rowCount());
    if (shown != bareCount) {
      std::fprintf(stderr, "%s: %zu rows listed, bare read %zu\n", label, shown, bareCount);
      return false;
    }
    const double ours = median(oursMs), base = median(bareMs);
    if (goalRatio > 0.0) {
      std::printf("  %s %zu: %.0f ms vs bare %.0f ms = %.2fx, goal at most %.1fx: %s\n", label, shown, ours, base,
                  ours / base, goalRatio, ours / base <= goalRatio ? "met" : "NOT met");
    } else {
      std::printf("  %s %zu: %.0f ms vs bare %.0f ms = %.2fx\n", label, shown, ours, base, ours / base);
    }
    return true;
  }

  bench::ScratchStore& m_scratch;
  MainWindow m_window;
  QTreeView* m_contactList = nullptr;
  QTreeView* m_categoryList = nullptr;
  QLineEdit* m_passwordEdit = nullptr;
  QLineEdit* m_searchEdit = nullptr;
  SearchWidget* m_searchRow = nullptr;
  QComboBox* m_searchByCombo = nullptr;
  QComboBox* m_searchScopeCombo = nullptr;
};

bool runSize(int contacts) {
  bench::ScratchStore scratch("tolvane-window-bench");
  Session& session = scratch.session();
  fillStore(scratch.store(), session.databasePath(), std::string(session.databaseKey()), contacts);
  // The window opens the store itself, as at a start of the program.
  session.closeStore();
  malloc_trim(0);
  std::printf("%d contacts:\n", contacts);
  bool ok = true;
  {
    WindowBench bench(scratch);
    // Before the bare reads, whose memory the allocator may keep.
    bench.measureMemory(contacts);
    ok = bench.measureFilter(contacts);
    ok &= bench.run();
  }
  malloc_trim(0);
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {100000, 1000000};
  bool ok = true;
  try {
    for (int contacts : sizes) ok &= runSize(contacts);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return ok ? 0 : 1;
}
