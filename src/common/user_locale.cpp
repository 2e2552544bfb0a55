/*
 * Picks a locale name from the environment and turns it into a QLocale, without changing any
 * global setting.
 */
#include "common/user_locale.h"

#include <cstdlib>
#include <string_view>

namespace tolvane {
namespace {

const char* firstSet(std::initializer_list<const char*> variables) {
  for (const char* variable : variables) {
    const char* value = std::getenv(variable);
    // A variable set to the empty text counts as unset, and the next one is tried.
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

}  // namespace

QLocale environmentLocale(const char* kindVariable) {
  const char* value = firstSet({"LC_ALL", kindVariable, "LANG"});
  if (value == nullptr) return QLocale::c();
  std::string_view name = value;
  // "sv_SE.UTF-8@euro" names the locale sv_SE.
  name = name.substr(0, name.find_first_of(".@"));
  // Compared after the cut, so that "C.UTF-8" counts as "C" too.
  if (name.empty() || name == "C" || name == "POSIX") return QLocale::c();
  return QLocale(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

QLocale collationLocaleFromEnvironment() { return environmentLocale("LC_COLLATE"); }

QLocale numberLocaleFromEnvironment() { return environmentLocale("LC_NUMERIC"); }

}  // namespace tolvane
