#include "csv/import_link.h"

#include "app/form_main.h"
#include "app/main_lists.h"
#include "csv/csv_exchange.h"
#include "store/sqlite_db.h"

namespace tolvane {

void ImportCsvIntoMainWindow(TFormMain& formMain, const std::string& fileName) {
  try {
    TAuxuliary::ImportContactsFromCsv(fileName);
  } catch (...) {
    if (TSqliteDB::IsConnected()) {
      try {
        TAuxuliary::FillCategories(formMain);
        formMain.ListViewCategoriesClick();
      } catch (...) {
        // The import's own error is the one the user must see.
      }
    }
    throw;
  }
}

}  // namespace tolvane
