// The program: one application with seven windows, all created here at
// start-up and living until the main window closes.
#include <QApplication>

#include "app/form_main.h"
#include "app/icons.h"
#include "app/process_safety.h"
#include "app/qt_ui.h"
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
  tolvane::SetUi(&ui);

  // Created in this order: the main window, then the contact details, category
  // name, export options, send-message, settings and about windows, each
  // linked to the main window through TFormMainLinks once it exists.
  tolvane::TFormMain formMain;
  tolvane::TFormSettings formSettings(&formMain);
  tolvane::TFormMainLinks links;
  links.ShowSettings = [&formSettings] { formSettings.exec(); };
  formMain.SetLinks(std::move(links));

  // Closing the main window ends the program even while another window is open.
  QObject::connect(&formMain, &tolvane::TFormMain::Closed, &app, &QApplication::quit);
  formMain.show();
  const int exitCode = QApplication::exec();
  // Also after the user chose to end the program at an unforeseen error.
  tolvane::TAuxuliary::CloseStore();
  tolvane::SetUi(nullptr);
  return exitCode;
}
