// The program: one session and the windows that show it, all created here at
// start-up and living until the main window closes.
#include <QApplication>

#include "common/process_safety.h"
#include "csv/csv_exchange.h"
#include "gui/about_dialog.h"
#include "gui/category_dialog.h"
#include "gui/contact_dialog.h"
#include "gui/export_dialog.h"
#include "gui/icons.h"
#include "gui/main_window.h"
#include "gui/qt_ui.h"
#include "gui/settings_dialog.h"
#include "session/session.h"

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

  // The files are found in the folder the program is started from.
  tolvane::Session session(".");

  // Created in this order: the main window, then the contact details, category
  // name, export options, settings and about windows, each linked to the main
  // window once it exists.
  tolvane::MainWindow mainWindow(session);
  tolvane::ContactDialog contactDialog(session.store(), &mainWindow);
  tolvane::CategoryDialog categoryDialog(session.store(), &mainWindow);
  tolvane::ExportDialog exportDialog(session, &mainWindow);
  tolvane::SettingsDialog settingsDialog(session, &mainWindow);
  tolvane::AboutDialog aboutDialog(&mainWindow);

  QObject::connect(&contactDialog, &tolvane::ContactDialog::saved, &mainWindow, &tolvane::MainWindow::refillContacts);
  QObject::connect(&categoryDialog, &tolvane::CategoryDialog::saved, &mainWindow,
                   &tolvane::MainWindow::refillCategories);

  tolvane::MainWindow::Links links;
  links.showContactDialog = [&](tolvane::EditMode mode, std::int32_t contactId) {
    contactDialog.edit(mode, contactId, mainWindow.categoryNames(), mainWindow.selectedCategoryName());
  };
  links.showCategoryDialog = [&](tolvane::EditMode mode, const std::string& categoryName) {
    categoryDialog.edit(mode, categoryName);
  };
  links.importCsv = [&session](const std::string& fileName) {
    tolvane::importContactsFromCsv(session.store(), fileName);
  };
  links.showExportDialog = [&] {
    exportDialog.setSources(mainWindow.categoryNames(), mainWindow.checkedContactIds());
    exportDialog.exec();
  };
  links.showSettings = [&settingsDialog] { settingsDialog.exec(); };
  links.showAbout = [&aboutDialog] { aboutDialog.exec(); };
  mainWindow.setLinks(std::move(links));

  // Closing the main window ends the program even while another window is open.
  QObject::connect(&mainWindow, &tolvane::MainWindow::closed, &app, &QApplication::quit);
  mainWindow.show();
  const int exitCode = QApplication::exec();
  // Also after the user chose to end the program at an unforeseen error.
  session.closeStore();
  tolvane::setUi(nullptr);
  return exitCode;
}
