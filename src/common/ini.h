#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// An INI text held in memory. Sections and keys are found without regard to
// ASCII letter case; lines it does not understand are kept as they are.
class IniText {
public:
  static IniText parse(std::string_view text);

  std::string read(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  bool has(std::string_view section, std::string_view key) const;
  // Writing the empty value removes the key; other keys stay untouched. A
  // value with a line break is refused (std::invalid_argument).
  void write(std::string_view section, std::string_view key, std::string_view value);

  std::string serialize() const;
  // Overwrites the held texts (they may hold secrets).
  void wipe();

private:
  struct Line {
    bool isEntry = false;
    std::string key;    // entries only
    std::string value;  // entries: the value; other lines: the raw text
  };
  struct Section {
    std::string name;  // empty for lines before the first section header
    bool hasHeader = false;
    std::vector<Line> lines;
  };

  Section* findSection(std::string_view name);
  const Section* findSection(std::string_view name) const;

  std::vector<Section> m_sections;
};

}  // namespace tolvane
