#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

inline constexpr const char* kGeneralCategoryName = "General";

// A named group of contacts, a row of `category`.
class TCategory {
public:
  explicit TCategory(std::string name, std::int32_t id = 0) : id_(id), name_(std::move(name)) {}

  std::int32_t Id() const { return id_; }
  void SetId(std::int32_t id) { id_ = id; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Ordered by name regardless of ASCII letter case.
  static std::vector<TCategory> GetAllCategories();
  // Exact, byte-for-byte comparison; none when no row or several rows match.
  static std::optional<TCategory> GetCategoryByName(const std::string& name);
  // Ordered by category id.
  static std::vector<TCategory> GetCategoriesOfContact(std::int32_t contactId);

  // Adds a row with this name and takes the new row id.
  void Insert();
  void Update();
  // Removes the rows with this name and every link to this id together;
  // the contacts stay.
  void Delete();

  bool operator==(const TCategory&) const = default;

private:
  std::int32_t id_;
  std::string name_;
};

// Whether two names are equal regardless of letter case by Unicode rules
// ("Émile" and "émile" are).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

namespace TAuxuliary {

// False when not connected.
bool CategoryExists(const std::string& name);
// Does not check for an existing name; callers ask CategoryExists first.
// Returns the new category's id.
std::int32_t AddCategory(const std::string& name);
// Both show "Category <name> not found in the database." when there is no row
// with exactly that name.
void RenameCategory(const std::string& oldName, const std::string& newName);
void RemoveCategory(const std::string& name);

}  // namespace TAuxuliary
}  // namespace tolvane
