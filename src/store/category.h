#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

inline constexpr const char* kGeneralCategoryName = "General";

// A named group of contacts, a row of `category`.
class Category {
public:
  explicit Category(std::string name, std::int32_t id = 0) : m_id(id), m_name(std::move(name)) {}

  std::int32_t id() const { return m_id; }
  void setId(std::int32_t id) { m_id = id; }
  const std::string& name() const { return m_name; }
  void setName(std::string name) { m_name = std::move(name); }

  bool operator==(const Category&) const = default;

private:
  std::int32_t m_id;
  std::string m_name;
};

// Whether two names are equal regardless of letter case by Unicode rules
// ("Émile" and "émile" are).
bool sameNameIgnoringCase(std::string_view a, std::string_view b);
// "General" is made with every store and is never renamed nor removed, in
// whatever letter case it is stored.
bool isGeneralCategory(std::string_view name);
// The name case-folded, so that names equal regardless of case fold equal.
std::string foldedName(std::string_view name);

}  // namespace tolvane
