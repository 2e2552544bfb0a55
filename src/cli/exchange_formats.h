#pragma once

#include <string>

#include "exchange/contact_export.h"

namespace tolvane::cli {

// A file format contacts are imported from and exported to, chosen by the
// file's extension. An import reads every format the core recognises by
// content; an export writes the format its extension names.
struct ExchangeFormat {
  const char* extension;  // with its dot, lower case
  ExportFormat exportFormat;
};

// The format of `fileName`; throws CommandFailure, naming the formats there
// are, for any other extension.
const ExchangeFormat& formatOfFile(const std::string& fileName);

}  // namespace tolvane::cli
