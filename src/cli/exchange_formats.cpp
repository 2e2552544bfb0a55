/*
 * Maps a file name's extension to the exchange format behind it, from one fixed table that also
 * supplies the list of extensions in the error text.
 */
#include "cli/exchange_formats.h"

#include <QFileInfo>

#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "common/text_join.h"

namespace tolvane::cli {
namespace {

const std::vector<ExchangeFormat>& formats() {
  // Static because formatOfFile returns references into it, which must outlive the call.
  static const std::vector<ExchangeFormat> known{
      {".csv", ExportFormat::Csv},
      {".vcf", ExportFormat::Vcard4},
  };
  return known;
}

}  // namespace

const ExchangeFormat& formatOfFile(const std::string& fileName) {
  // Just the part after the last dot counts, in lower case: "old.list.CSV" gives "csv" and matches
  // ".csv".
  const std::string extension = joinText(".", utf8(QFileInfo(toQ(fileName)).suffix().toLower()));
  std::string names;
  for (const ExchangeFormat& format : formats()) {
    if (extension == format.extension) return format;
    names += names.empty() ? format.extension : std::string(", ") + format.extension;
  }
  throw CommandFailure("The file " + fileName + " has no extension of a format Tolvane reads and writes (" + names +
                       ")");
}

}  // namespace tolvane::cli
