#pragma once

#include <string>

namespace tolvane {

class TFormMain;

// The main window's import link (TFormMainLinks::ImportCsv). The main window
// lists the store again after a successful import; when a row fails part way,
// this lists the rows stored before it, then lets the error be reported.
void ImportCsvIntoMainWindow(TFormMain& formMain, const std::string& fileName);

}  // namespace tolvane
