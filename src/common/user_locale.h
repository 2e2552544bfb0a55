#pragma once

#include <QLocale>

namespace tolvane {

// The locale the environment names for one kind of the user's preferences,
// read as the C library reads it: LC_ALL when set, then the kind's own
// variable (LC_COLLATE, LC_NUMERIC, ...), then LANG. The "C" locale where
// none names one (or one names "C" or "POSIX").
QLocale environmentLocale(const char* kindVariable);

// The order of texts the user asked for (LC_COLLATE).
QLocale collationLocaleFromEnvironment();
// How the user writes numbers (LC_NUMERIC).
QLocale numberLocaleFromEnvironment();

}  // namespace tolvane
