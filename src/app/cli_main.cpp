// tolvane-cli: the contacts from a terminal and from scripts, over the same
// core as the window program.
#include <QCoreApplication>

#include "cli/program.h"
#include "common/process_safety.h"

int main(int argc, char** argv) {
  tolvane::turnOffCoreDumps();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
  tolvane::useDotDecimalSeparator();
  return tolvane::cli::runProgram(QCoreApplication::arguments());
}
