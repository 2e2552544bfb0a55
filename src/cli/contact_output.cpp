#include "cli/contact_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QChar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "cli/exit_codes.h"
#include "common/utf8.h"
#include "csv/csv_exchange.h"
#include "csv/csv_writer.h"

namespace tolvane::cli {
namespace {

constexpr int kMinColumnWidth = 4;
constexpr int kColumnGap = 2;

QString toQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string categoryNames(const Contact& contact, std::string_view separator) {
  std::string joined;
  for (const Category& category : contact.categories()) {
    if (!joined.empty()) joined += separator;
    joined += category.name();
  }
  return joined;
}

// East Asian wide and fullwidth characters, which a terminal shows two
// columns wide: the CJK blocks, Hangul, the fullwidth forms and the emoji
// blocks. Our own table rather than the C library's wcwidth, which answers
// only under a UTF-8 locale, so that a table lines up the same whatever
// locale the user's environment sets; Qt has no call for the width.
struct CodeRange {
  char32_t first;
  char32_t last;
};
constexpr std::array kWideRanges = {
    CodeRange{0x1100, 0x115F},   CodeRange{0x231A, 0x231B},   CodeRange{0x2329, 0x232A},   CodeRange{0x2E80, 0x303E},
    CodeRange{0x3041, 0x33FF},   CodeRange{0x3400, 0x4DBF},   CodeRange{0x4E00, 0x9FFF},   CodeRange{0xA000, 0xA4CF},
    CodeRange{0xA960, 0xA97F},   CodeRange{0xAC00, 0xD7A3},   CodeRange{0xF900, 0xFAFF},   CodeRange{0xFE10, 0xFE19},
    CodeRange{0xFE30, 0xFE6F},   CodeRange{0xFF00, 0xFF60},   CodeRange{0xFFE0, 0xFFE6},   CodeRange{0x16FE0, 0x16FE4},
    CodeRange{0x17000, 0x18CFF}, CodeRange{0x1B000, 0x1B2FF}, CodeRange{0x1F300, 0x1F64F}, CodeRange{0x1F680, 0x1F6FF},
    CodeRange{0x1F900, 0x1F9FF}, CodeRange{0x1FA70, 0x1FAFF}, CodeRange{0x20000, 0x2FFFD}, CodeRange{0x30000, 0x3FFFD},
};

// The columns a character takes: none for a combining mark, a format
// character or a control, and for the vowels and final consonants that join
// a Hangul syllable; two for a wide one; else one.
int characterWidth(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
      return 0;
    default:
      break;
  }
  if (c >= 0x1160 && c <= 0x11FF) return 0;
  const bool wide = std::any_of(kWideRanges.begin(), kWideRanges.end(),
                                [c](const CodeRange& range) { return c >= range.first && c <= range.last; });
  return wide ? 2 : 1;
}

// Calls `each(bytes, width)` for each character of `text` until it returns
// false; a byte that is not UTF-8 counts as one column.
template <typename Each>
void forEachCharacter(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::optional<Utf8Char> character = decodeUtf8(text);
    const std::size_t length = character ? character->length : 1;
    if (!each(text.substr(0, length), character ? characterWidth(character->codePoint) : 1)) return;
    text.remove_prefix(length);
  }
}

// Terminal columns, not characters nor bytes.
int displayWidth(std::string_view text) {
  int width = 0;
  forEachCharacter(text, [&width](std::string_view, int columns) {
    width += columns;
    return true;
  });
  return width;
}

// The text cut to `width` columns, the last of them "…" when cut; the marks
// that combine with the last character kept stay with it.
std::string cutToWidth(const std::string& text, int width) {
  if (displayWidth(text) <= width) return text;
  std::string cut;
  int used = 0;
  forEachCharacter(text, [&](std::string_view bytes, int columns) {
    if (used + columns > width - 1) return false;
    used += columns;
    cut += bytes;
    return true;
  });
  return cut + "\u2026";
}

// A cell on one line: line breaks and tabs of a comment would break the rows.
std::string oneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return text;
}

std::vector<std::string> headerOf(const OutputColumns& columns) {
  std::vector<std::string> header;
  if (columns.id) header.emplace_back("id");
  for (const ContactField field : columns.fields) header.emplace_back(fieldName(field));
  if (columns.categories) header.emplace_back("categories");
  return header;
}

std::vector<std::string> rowOf(const Contact& contact, const OutputColumns& columns) {
  std::vector<std::string> row;
  if (columns.id) row.push_back(std::to_string(contact.id()));
  for (const ContactField field : columns.fields) row.push_back(oneLine(contact.text(field)));
  if (columns.categories) row.push_back(oneLine(categoryNames(contact, ", ")));
  return row;
}

// Narrows the widest column a character at a time until the row fits.
void fitWidths(std::vector<int>& widths, int available) {
  auto total = [&widths] {
    int sum = 0;
    for (const int width : widths) sum += width;
    return sum + kColumnGap * static_cast<int>(widths.size() > 0 ? widths.size() - 1 : 0);
  };
  while (total() > available) {
    const auto widest = std::max_element(widths.begin(), widths.end());
    if (widest == widths.end() || *widest <= kMinColumnWidth) return;
    --*widest;
  }
}

}  // namespace

OutputFormat parseFormat(std::string_view name) {
  if (name == "table") return OutputFormat::Table;
  if (name == "csv") return OutputFormat::Csv;
  if (name == "json") return OutputFormat::Json;
  throw UsageError("Unknown format '" + std::string(name) + "'; the formats are table, csv and json");
}

OutputColumns defaultTableColumns() {
  return {true,
          {ContactField::Name, ContactField::Surname, ContactField::Nickname, ContactField::Email,
           ContactField::MobileTelephone},
          false};
}

OutputColumns allColumns() {
  OutputColumns columns;
  columns.id = true;
  for (std::size_t i = 0; i < kContactTextCount; ++i) columns.fields.push_back(static_cast<ContactField>(i));
  columns.categories = true;
  return columns;
}

int outputTerminalWidth() {
  if (::isatty(STDOUT_FILENO) == 0) return 0;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void writeTable(std::ostream& out, const std::vector<Contact>& contacts, const OutputColumns& columns, int width) {
  std::vector<std::vector<std::string>> rows{headerOf(columns)};
  for (const Contact& contact : contacts) rows.push_back(rowOf(contact, columns));
  std::vector<int> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  }
  if (width > 0) fitWidths(widths, width);
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string cell = cutToWidth(row[i], widths[i]);
      line += cell;
      if (i + 1 < row.size()) {
        const int padding = widths[i] - displayWidth(cell) + kColumnGap;
        line.append(static_cast<std::size_t>(padding), ' ');
      }
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  }
}

void writeCsv(std::ostream& out, const std::vector<Contact>& contacts) {
  CsvWriter writer(out);
  writer.writeRow(kCsvHeader);
  for (const Contact& contact : contacts) {
    for (const std::string& text : contact.texts()) writer.writeCell(text);
    writer.writeCell(categoryNames(contact, std::string_view(&kCategoryNameSeparator, 1)));
    writer.endRow();
  }
}

void writeJson(std::ostream& out, const std::vector<Contact>& contacts, const OutputColumns& columns) {
  QJsonArray array;
  for (const Contact& contact : contacts) {
    QJsonObject object;
    if (columns.id) object.insert(QStringLiteral("id"), contact.id());
    for (const ContactField field : columns.fields) {
      const std::string_view name = fieldName(field);
      object.insert(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())), toQ(contact.text(field)));
    }
    if (columns.categories) {
      QJsonArray names;
      for (const Category& category : contact.categories()) names.append(toQ(category.name()));
      object.insert(QStringLiteral("categories"), names);
    }
    array.append(object);
  }
  out << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

void writeDetails(std::ostream& out, const Contact& contact) {
  out << "id: " << contact.id() << '\n';
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    out << kFieldNames[i] << ": " << contact.texts()[i] << '\n';
  }
  out << "categories: " << categoryNames(contact, ", ") << '\n';
}

void writeContacts(std::ostream& out, const std::vector<Contact>& contacts, OutputFormat format,
                   const OutputColumns& columns) {
  switch (format) {
    case OutputFormat::Table:
      writeTable(out, contacts, columns, outputTerminalWidth());
      return;
    case OutputFormat::Csv:
      writeCsv(out, contacts);
      return;
    case OutputFormat::Json:
      writeJson(out, contacts, columns);
      return;
  }
}

}  // namespace tolvane::cli
