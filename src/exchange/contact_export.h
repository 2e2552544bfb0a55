#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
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
//
// Each card has a UID that stays the same from one export to the next: the
// one in `cardUids`, as it is, for a contact that has a card elsewhere
// already (a synced one), else a UUID made from the name and surname and a random value the store
// keeps, given at the first export and kept by the store from then on
// (ContactStore::cardUids), through edits, renames and a removal undone. Of contacts with one name, the older record
// gets the first. REV is the time of the export.
void exportContacts(ContactStore& store, const std::string& fileName, const ExportSelection& selection,
                    const std::vector<std::string>& ownFiles, ExportFormat format,
                    const std::unordered_map<std::int32_t, std::string>& cardUids = {});

// The UUID `exportContacts` makes for each contact of the store, by id.
std::unordered_map<std::int32_t, std::string> exportedCardUids(ContactStore& store);

}  // namespace tolvane
