// The program: one application with seven windows, all created here at
// start-up and living until the main window closes.
#include <QApplication>

#include "app/form_main.h"
#include "app/icons.h"
#include "app/process_safety.h"
#include "app/qt_ui.h"
#include "csv/export_options_window.h"
#include "csv/import_link.h"
#include "editors/category_window.h"
#include "editors/contact_details_window.h"
#include "settings/settings_window.h"
#include "store/store_opening.h"

int main(int argc, char** argv) {
  tolvane::turnOffCoreDumps();

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
  QApplication::setWindowIcon(tolvane::windowIcon());
  // QApplication has just taken the number format from the environment.
  tolvane::useDotDecimalSeparator();

  tolvane::QtUi ui;
  tolvane::setUi(&ui);

  // Created in this order: the main window, then the contact details, category
  // name, export options, send-message, settings and about windows, each
  // linked to the main window through MainWindow::Links once it exists.
  tolvane::MainWindow formMain;
  tolvane::ContactDialog formContactDetails(formMain, &formMain);
  tolvane::CategoryDialog formNewCategory(formMain, &formMain);
  tolvane::ExportDialog formExportOptions(formMain, &formMain);
  tolvane::SettingsDialog formSettings(&formMain);

  tolvane::MainWindow::Links links;
  links.showContactDetails = [&formContactDetails](const std::string& action, std::int32_t contactId) {
    formContactDetails.showModal(action, contactId);
  };
  links.showNewCategory = [&formNewCategory](const std::string& action, const std::string& categoryName) {
    formNewCategory.showModal(action, categoryName);
  };
  links.importCsv = [&formMain](const std::string& fileName) { tolvane::importCsvIntoMainWindow(formMain, fileName); };
  links.showExportOptions = [&formExportOptions] { formExportOptions.showModal(); };
  links.showSettings = [&formSettings] { formSettings.exec(); };
  formMain.setLinks(std::move(links));

  // Closing the main window ends the program even while another window is open.
  QObject::connect(&formMain, &tolvane::MainWindow::closed, &app, &QApplication::quit);
  formMain.show();
  const int exitCode = QApplication::exec();
  // Also after the user chose to end the program at an unforeseen error.
  tolvane::TAuxuliary::closeStore();
  tolvane::setUi(nullptr);
  return exitCode;
}
