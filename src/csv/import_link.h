#pragma once

#include <string>

namespace tolvane {

class MainWindow;

// The main window's import link (MainWindow::Links::importCsv). The main window
// lists the store again after a successful import; when a row fails part way,
// this lists the rows stored before it, then lets the error be reported.
void importCsvIntoMainWindow(MainWindow& formMain, const std::string& fileName);

}  // namespace tolvane
