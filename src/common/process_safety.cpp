/*
 * Changes settings of the whole process: core dumps, Qt's default locale and the C library's
 * number format.
 */
#include "common/process_safety.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <QLocale>
#include <clocale>

#include "common/user_locale.h"

namespace tolvane {

void turnOffCoreDumps() {
  // Zero for both the soft and the hard limit, so an unprivileged process cannot raise it again.
  rlimit none{};
  ::setrlimit(RLIMIT_CORE, &none);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void useDotDecimalSeparator() {
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::OmitGroupSeparator);
  QLocale::setDefault(c);
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace tolvane

namespace tolvane {

void useUserNumbersInWindows() {
  QLocale shown = numberLocaleFromEnvironment();
  shown.setNumberOptions(QLocale::OmitGroupSeparator);
  QLocale::setDefault(shown);
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace tolvane
