#pragma once

#include <string>
#include <vector>

#include "csv/csv_exchange.h"

namespace tolvane {

class ContactStore;

enum class ExportFormat {
  Csv,     // the program's own fourteen columns
  Vcard4,  // vCard 4.0
  Vcard3,  // vCard 3.0, for older phones
};

// Writes the selected contacts, in store order, to `fileName` in `format`,
// through a temporary file that replaces it only when complete. Refuses the
// program's own files (`ownFiles`) with std::invalid_argument; throws
// std::system_error when the file cannot be written and std::runtime_error
// when the store is not connected.
void exportContacts(ContactStore& store, const std::string& fileName, const ExportSelection& selection,
                    const std::vector<std::string>& ownFiles, ExportFormat format);

}  // namespace tolvane
