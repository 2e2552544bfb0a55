#pragma once

namespace tolvane {

// The unlocked program holds the database key and account passwords in
// memory: no core file may ever carry them to disk, and no other process of
// the user may attach to read them.
void turnOffCoreDumps();

// Numbers are written and read with "." whatever the user's locale, because
// the settings file and the cost shown to the user depend on it. Also undoes
// the C locale that QApplication takes from the environment.
void useDotDecimalSeparator();

}  // namespace tolvane
