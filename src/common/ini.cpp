/*
 * Holds an INI text as sections of lines, so that single values can be changed and the rest
 * written back. parse begins with a section that has no header, which takes the lines before the
 * first one. read, has and write look sections up through findSection and use the first match
 * among duplicates. serialize rebuilds the text from the same lines in their order.
 */
#include "common/ini.h"

#include <algorithm>
#include <stdexcept>

#include "common/secure.h"
#include "common/text.h"

namespace tolvane {
namespace {

// A line's own end was taken off where the text was split.
std::string_view trimLine(std::string_view s) { return trim(s, " \t\r"); }

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

IniText IniText::parse(std::string_view text) {
  IniText ini;
  ini.m_sections.push_back(Section{});
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // A line it does not understand is kept whole, CR included: dropping
    // the CR would take one more of a run of CRs from the line at every save.
    const std::string_view whole = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string_view raw = whole;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    std::string_view line = trimLine(raw);
    // The size test comes first so that front and back are not called on an empty line.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      ini.m_sections.push_back(Section{std::string(trimLine(line.substr(1, line.size() - 2))), true, {}});
      continue;
    }
    std::size_t eq = line.find('=');
    // The first '=' splits, so "a = b=c" gives the key "a" and the value "b=c". A line that starts
    // with '=' has no key and is kept as raw text, like a comment.
    if (eq != std::string_view::npos && eq > 0 && line.front() != ';' && line.front() != '#') {
      ini.m_sections.back().lines.push_back(
          Line{true, std::string(trimLine(line.substr(0, eq))), std::string(trimLine(line.substr(eq + 1)))});
    } else {
      ini.m_sections.back().lines.push_back(Line{false, {}, std::string(whole)});
    }
  }
  return ini;
}

IniText::Section* IniText::findSection(std::string_view name) {
  // Entries before the first header cannot be reached by name, not even by the empty one.
  for (auto& s : m_sections)
    if (s.hasHeader && equalsNoCase(s.name, name)) return &s;
  return nullptr;
}

const IniText::Section* IniText::findSection(std::string_view name) const {
  return const_cast<IniText*>(this)->findSection(name);
}

std::string IniText::read(std::string_view section, std::string_view key, std::string_view fallback) const {
  if (const Section* s = findSection(section)) {
    // An entry with an empty value gives the empty text, not the fallback.
    for (const auto& line : s->lines)
      if (line.isEntry && equalsNoCase(line.key, key)) return line.value;
  }
  return std::string(fallback);
}

bool IniText::has(std::string_view section, std::string_view key) const {
  if (const Section* s = findSection(section)) {
    for (const auto& line : s->lines)
      if (line.isEntry && equalsNoCase(line.key, key)) return true;
  }
  return false;
}

void IniText::write(std::string_view section, std::string_view key, std::string_view value) {
  // One line per key: a line break would end the value early and start a line
  // that reads as another key.
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    throw std::invalid_argument("The value of " + std::string(key) + " cannot hold a line break");
  }
  Section* s = findSection(section);
  if (s == nullptr) {
    if (value.empty()) return;
    m_sections.push_back(Section{std::string(section), true, {}});
    s = &m_sections.back();
  }
  auto& lines = s->lines;
  auto it = std::find_if(lines.begin(), lines.end(),
                         [&](const Line& line) { return line.isEntry && equalsNoCase(line.key, key); });
  if (value.empty()) {
    if (it != lines.end()) {
      // Wiped while the string still owns its characters, as erase alone would only release them.
      // The qualifier is needed because the member wipe hides the free function.
      tolvane::wipe(it->value);
      lines.erase(it);
    }
    return;
  }
  if (it != lines.end()) {
    tolvane::wipe(it->value);
    it->value = value;
    return;
  }
  // Append after the section's last entry, before trailing blank lines.
  auto insertAt = lines.end();
  // In a section of "a=1" and two blank lines the walk stops at index 1, right after the entry. A
  // trailing comment also stops it, so the new entry lands after the comment.
  while (insertAt != lines.begin() && !std::prev(insertAt)->isEntry && trimLine(std::prev(insertAt)->value).empty())
    --insertAt;
  lines.insert(insertAt, Line{true, std::string(key), std::string(value)});
}

std::string IniText::serialize() const {
  std::string out;
  for (const auto& s : m_sections) {
    if (s.hasHeader) out += "[" + s.name + "]\n";
    for (const auto& line : s.lines) {
      if (line.isEntry) {
        // Blanks around '=' and a CR at the end were dropped by parse: "a = 1" ended by CR LF
        // comes out as "a=1" ended by LF.
        out += line.key;
        out += '=';
        out += line.value;
      } else {
        out += line.value;
      }
      out += '\n';
    }
  }
  return out;
}

void IniText::wipe() {
  for (auto& s : m_sections)
    for (auto& line : s.lines) tolvane::wipe(line.value);
  // With no section left, read gives its fallback, and a later write starts a new section.
  m_sections.clear();
}

}  // namespace tolvane
