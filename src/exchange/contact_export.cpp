#include "exchange/contact_export.h"

#include "store/contact_store.h"
#include "vcard/vcard_writer.h"

namespace tolvane {

void exportContacts(ContactStore& store, const std::string& fileName, const ExportSelection& selection,
                    const std::vector<std::string>& ownFiles, ExportFormat format) {
  if (format == ExportFormat::Csv) {
    exportContactsToCsv(store, fileName, selection, ownFiles);
    return;
  }
  refuseProgramFile(fileName, ownFiles);
  writeVcardFile(fileName, selectContactsForExport(store, selection),
                 format == ExportFormat::Vcard3 ? VcardVersion::V3 : VcardVersion::V4);
}

}  // namespace tolvane
