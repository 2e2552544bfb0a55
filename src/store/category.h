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

  // Ordered by name regardless of ASCII letter case.
  static std::vector<Category> getAllCategories();
  // Exact, byte-for-byte comparison; none when no row or several rows match.
  static std::optional<Category> getCategoryByName(const std::string& name);
  // Ordered by category id.
  static std::vector<Category> getCategoriesOfContact(std::int32_t contactId);

  // Adds a row with this name and takes the new row id.
  void insert();
  void update();
  // Removes the rows with this name and every link to this id together;
  // the contacts stay.
  void remove();

  bool operator==(const Category&) const = default;

private:
  std::int32_t m_id;
  std::string m_name;
};

// Whether two names are equal regardless of letter case by Unicode rules
// ("Émile" and "émile" are).
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

namespace TAuxuliary {

// False when not connected.
bool categoryExists(const std::string& name);
// Does not check for an existing name; callers ask CategoryExists first.
// Returns the new category's id.
std::int32_t addCategory(const std::string& name);
// Both show "Category <name> not found in the database." when there is no row
// with exactly that name.
void renameCategory(const std::string& oldName, const std::string& newName);
void removeCategory(const std::string& name);

}  // namespace TAuxuliary
}  // namespace tolvane
