/*
 * Builds the messages for CSV files that an import rejects, each from the position or count passed
 * in, with no shared state.
 */
#include <string>

#include "csv/csv_exchange.h"

namespace tolvane {

std::string csvEncodingMessage(std::uint64_t line, std::uint64_t column) {
  return "The imported CSV file is not UTF-8 text: line " + std::to_string(line) + ", column " +
         std::to_string(column) + " holds a byte that is not UTF-8. Nothing was imported.";
}

std::string csvUnclosedQuoteMessage(std::uint64_t line) {
  return "The imported CSV file has a quoted cell that is never closed, in the row starting at line " +
         std::to_string(line) + ". Nothing was imported.";
}

std::string csvTooManyCellsMessage(std::uint64_t cells, std::uint64_t line) {
  return "The imported CSV file has a row of " + std::to_string(cells) + " cells, more than the " +
         std::to_string(kCsvColumnCount) + " of the layout, starting at line " + std::to_string(line) +
         ". Nothing was imported.";
}

}  // namespace tolvane
