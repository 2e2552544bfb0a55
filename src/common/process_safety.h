#pragma once

namespace tolvane {

// The unlocked program holds the database key and account passwords in
// memory: no core file may ever carry them to disk, and no other process of
// the user may attach to read them.
void turnOffCoreDumps();

// For tolvane-cli, whose output scripts read: numbers are written and read
// with "." whatever the user's locale. Also undoes the C locale that Qt takes
// from the environment.
void useDotDecimalSeparator();

// For the window program: numbers are shown and typed as the user's
// environment writes them (LC_ALL, LC_NUMERIC, LANG), while the C library
// keeps "." for the files the core writes (formatDecimal does not depend on it).
void useUserNumbersInWindows();

}  // namespace tolvane
