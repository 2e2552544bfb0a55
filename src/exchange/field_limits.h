#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/contact.h"

namespace tolvane {

// The most characters a field takes from an import of another program's
// file: what the contact window lets the user type for the telephone
// numbers and the ZIP, and the store's column length for the other texts;
// Comments takes any length. 0 means no limit.
std::size_t fieldCharacterLimit(ContactField field);

// The most bytes of UTF-8 any import takes in one field, whatever the file's
// form: far above any real value, and low enough that a hostile file cannot
// fill the memory or the store through one field. Comments, where notes of
// many lines go, take more. A line with a longer value is skipped whole.
inline constexpr std::size_t kImportFieldBytes = 64 * 1024;
inline constexpr std::size_t kImportCommentsBytes = 1024 * 1024;
// The most any one cell or value of an imported file is read into memory.
inline constexpr std::size_t kImportValueBytes = kImportCommentsBytes;
std::size_t importByteLimit(ContactField field);

// Why a line is skipped when `field` holds `bytes` bytes; empty when it fits.
std::string overlongFieldReason(ContactField field, std::size_t bytes);
// Why a line is skipped when a field, a category name or a value without a
// field is longer than an import takes; empty when none is.
std::string overlongImportReason(const ContactTexts& texts, const std::vector<std::string>& categories,
                                 const std::vector<std::string>& rest);
// Why a line is skipped when its cell `cell` (1-based) is longer than
// kImportValueBytes.
std::string overlongCellReason(std::uint64_t cell);

// The field's English name as the contact window labels it.
const char* fieldLabel(ContactField field);

// Cuts `text` to at most `limit` characters (never inside one); returns
// whether it was cut.
bool cutToCharacters(std::string& text, std::size_t limit);

}  // namespace tolvane
