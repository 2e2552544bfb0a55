#pragma once

#include <string>

namespace tolvane {

// The store's file, found in the working directory.
inline constexpr const char* kDatabaseFileName = "data.db";

// Asked at the first show when data.db is missing although the settings hold
// the key of a store made before.
inline constexpr const char* kMissingStoreQuestion =
    "The contact database (data.db) is missing from Tolvane's folder.\n\n"
    "Create a new, empty one? The contacts of the missing database could then never be opened again. "
    "Answer No if it was only moved, put it back and start Tolvane again.";

// Which unlock opens the store.
enum class StoreOpening {
  FirstShow,  // the silent unlock when the main window is first shown: creates a missing store
              // (asking first when the settings hold the key of an earlier one)
  Activate,   // an unlock from the lock panel: never creates, keeps an open connection
};

namespace TAuxuliary {

// Opens the store after the settings have been loaded. Returns whether the
// store is connected; when it is not, "DB not connected" has been shown.
// Throws what CreateDatabase throws.
bool openStore(StoreOpening opening);

// Run when the main window closes, locked or not.
void closeStore();

// Makes a new data.db under a new key, which is saved with the settings before
// the file is opened, and builds the schema with the "General" category.
// Leaves no data.db behind when the key cannot be saved (the key would be
// lost with it) or the schema cannot be built; DatabaseKey is then restored.
// Throws std::system_error when the file cannot be created, and lets engine
// errors of the schema through.
void createDatabase();

// 120 characters drawn uniformly from 0-9, A-Z, a-z by a cryptographically
// secure source. Throws std::runtime_error when the source fails.
std::string generateDatabaseKey();

}  // namespace TAuxuliary
}  // namespace tolvane
