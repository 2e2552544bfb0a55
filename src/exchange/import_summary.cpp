/*
 * Words the result of an import as one English text: the totals first, then a line for each
 * skipped row that was kept with its reason, then how many more were skipped.
 */
#include <string>

#include "exchange/contact_import.h"

namespace tolvane {

std::string importSummaryText(const ImportSummary& summary) {
  auto count = [](std::size_t n, const char* one, const char* many) {
    std::string text = std::to_string(n);
    text += ' ';
    text += n == 1 ? one : many;
    return text;
  };
  // Updated contacts count as imported: 3 added and 2 updated give "5 contacts imported into", and
  // a later sentence says that 2 of them were updates.
  std::string text = count(summary.added + summary.updated, "contact imported into ", "contacts imported into ");
  text += count(summary.categoriesUsed, "category (", "categories (");
  text += std::to_string(summary.categoriesCreated);
  text += " new); ";
  text += count(summary.rowsSkipped, "line skipped.", "lines skipped.");
  if (summary.updated > 0) {
    text += ' ';
    text += count(summary.updated, "of them updated a stored contact.", "of them updated stored contacts.");
  }
  if (summary.duplicatesSkipped > 0) {
    text += ' ';
    text += count(summary.duplicatesSkipped, "duplicate skipped.", "duplicates skipped.");
  }
  for (const SkippedRow& skipped : summary.firstSkipped) {
    text += "\nLine ";
    text += std::to_string(skipped.line);
    text += ": ";
    text += skipped.reason;
  }
  // The test also keeps the subtraction from going below zero. With 12 rows skipped and 10 listed,
  // the last line reads "... and 2 more lines skipped."
  if (summary.rowsSkipped > summary.firstSkipped.size()) {
    text += "\n... and ";
    text += count(summary.rowsSkipped - summary.firstSkipped.size(), "more line skipped.", "more lines skipped.");
  }
  return text;
}

}  // namespace tolvane
