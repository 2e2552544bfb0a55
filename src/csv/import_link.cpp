#include "csv/import_link.h"

#include "app/form_main.h"
#include "app/main_lists.h"
#include "csv/csv_exchange.h"
#include "store/sqlite_db.h"

namespace tolvane {

void importCsvIntoMainWindow(MainWindow& formMain, const std::string& fileName) {
  try {
    TAuxuliary::importContactsFromCsv(fileName);
  } catch (...) {
    if (Database::isConnected()) {
      try {
        TAuxuliary::fillCategories(formMain);
        formMain.showSelectedCategory();
      } catch (...) {
        // The import's own error is the one the user must see.
      }
    }
    throw;
  }
}

}  // namespace tolvane
