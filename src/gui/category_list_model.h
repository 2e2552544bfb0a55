#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <cstdint>
#include <string>
#include <vector>

#include "store/category.h"

namespace tolvane {

// The main window's categories: the name with its picture ("General" has its
// own) and, as item data (Qt::UserRole), the category id.
class CategoryListModel final : public QAbstractListModel {
  Q_OBJECT

public:
  explicit CategoryListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Shows these categories in the order given: one reset.
  void setCategories(std::vector<Category> categories);

  const Category& category(int row) const { return m_categories[static_cast<std::size_t>(row)]; }
  std::vector<std::string> names() const;

private:
  std::vector<Category> m_categories;
  QIcon m_categoryIcon;
  QIcon m_generalIcon;
};

}  // namespace tolvane
