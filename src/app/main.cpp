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
  tolvane::TurnOffCoreDumps();

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
  QApplication::setWindowIcon(tolvane::WindowIcon());
  // QApplication has just taken the number format from the environment.
  tolvane::UseDotDecimalSeparator();

  tolvane::QtUi ui;
  tolvane::setUi(&ui);

  // Created in this order: the main window, then the contact details, category
  // name, export options, send-message, settings and about windows, each
  // linked to the main window through TFormMainLinks once it exists.
  tolvane::TFormMain formMain;
  tolvane::TFormContactDetails formContactDetails(formMain, &formMain);
  tolvane::TFormNewCategory formNewCategory(formMain, &formMain);
  tolvane::TFormExportOptions formExportOptions(formMain, &formMain);
  tolvane::TFormSettings formSettings(&formMain);

  tolvane::TFormMainLinks links;
  links.ShowContactDetails = [&formContactDetails](const std::string& action, std::int32_t contactId) {
    formContactDetails.ShowModal(action, contactId);
  };
  links.ShowNewCategory = [&formNewCategory](const std::string& action, const std::string& categoryName) {
    formNewCategory.ShowModal(action, categoryName);
  };
  links.ImportCsv = [&formMain](const std::string& fileName) { tolvane::ImportCsvIntoMainWindow(formMain, fileName); };
  links.ShowExportOptions = [&formExportOptions] { formExportOptions.ShowModal(); };
  links.ShowSettings = [&formSettings] { formSettings.exec(); };
  formMain.SetLinks(std::move(links));

  // Closing the main window ends the program even while another window is open.
  QObject::connect(&formMain, &tolvane::TFormMain::Closed, &app, &QApplication::quit);
  formMain.show();
  const int exitCode = QApplication::exec();
  // Also after the user chose to end the program at an unforeseen error.
  tolvane::TAuxuliary::CloseStore();
  tolvane::setUi(nullptr);
  return exitCode;
}
