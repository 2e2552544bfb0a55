// tolvane-cli: the contacts from a terminal and from scripts, over the same
// core as the window program.
#include <QCoreApplication>
#include <filesystem>

#include "build_settings.h"
#include "cli/program.h"
#include "common/process_safety.h"
#include "settings/settings_store.h"

int main(int argc, char** argv) {
  tolvane::turnOffCoreDumps();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
  tolvane::useDotDecimalSeparator();
  // The settings file a new data folder starts from lies in the data folder
  // of the installation prefix, found from where the program itself lies.
  const std::filesystem::path defaultSettings =
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / TOLVANE_BIN_TO_DATADIR / "tolvane" /
      tolvane::kSettingsFileName;
  return tolvane::cli::runProgram(QCoreApplication::arguments(), defaultSettings);
}
