#include "cli/contact_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <string>

#include "cli/exit_codes.h"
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

// Characters, not bytes: a continuation byte adds nothing to the width.
int displayWidth(std::string_view text) {
  return static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The text cut to `width` characters, the last of them "…" when cut.
std::string cutToWidth(const std::string& text, int width) {
  if (displayWidth(text) <= width) return text;
  std::string cut;
  int characters = 0;
  for (const char c : text) {
    const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts && ++characters == width) break;
    cut.push_back(c);
  }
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
      if (i + 1 < row.size()) line.append(static_cast<std::size_t>(widths[i] - displayWidth(cell) + kColumnGap), ' ');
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
