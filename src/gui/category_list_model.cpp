/*
 * Feeds a list view from a vector of categories that is replaced as a whole. setCategories() swaps
 * the vector inside a model reset, and data() then answers the view row by row from it. Row
 * numbers therefore hold only until the next reset.
 */
#include "gui/category_list_model.h"

#include "gui/icons.h"

namespace tolvane {

CategoryListModel::CategoryListModel(QObject* parent)
    : QAbstractListModel(parent),
      m_categoryIcon(categoryIcon(kImageCategory)),
      m_generalIcon(categoryIcon(kImageGeneralCategory)) {}

// The list is flat: a valid parent is a category, which has no children.
int CategoryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_categories.size());
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() != 0) return {};
  const Category& row = category(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(row.name());
    case Qt::DecorationRole:
      // "General" in whatever letter case it is stored.
      return sameNameIgnoringCase(row.name(), kGeneralCategoryName) ? m_generalIcon : m_categoryIcon;
    case Qt::UserRole:
      return row.id();
    default:
      return {};
  }
}

void CategoryListModel::setCategories(std::vector<Category> categories) {
  // The vector must change between these two calls, or views would keep indexes into the old rows.
  beginResetModel();
  m_categories = std::move(categories);
  endResetModel();
}

std::vector<std::string> CategoryListModel::names() const {
  std::vector<std::string> names;
  names.reserve(m_categories.size());
  for (const Category& row : m_categories) names.push_back(row.name());
  return names;
}

}  // namespace tolvane
