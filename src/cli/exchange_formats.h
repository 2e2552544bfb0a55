#pragma once

#include <functional>
#include <string>
#include <vector>

#include "csv/csv_exchange.h"

namespace tolvane {
class Session;
}

namespace tolvane::cli {

// A file format contacts are imported from and exported to, chosen by the
// file's extension.
struct ExchangeFormat {
  const char* extension;  // with its dot, lower case
  std::function<void(ContactStore& store, const std::string& fileName)> importFile;
  std::function<void(Session& session, const std::string& fileName, const ExportSelection& selection)> exportFile;
};

// The format of `fileName`; throws CommandFailure, naming the formats there
// are, for any other extension.
const ExchangeFormat& formatOfFile(const std::string& fileName);

}  // namespace tolvane::cli
