#pragma once

#include <QAbstractTableModel>

#include "exchange/contact_import.h"

namespace tolvane {

// The rows of an import plan as they will be stored: the line they start on,
// a possible duplicate, the thirteen fields, the categories and how many
// values have no field. Texts are made only for the rows on screen, so a
// plan of any size shows at once.
class ImportPreviewModel final : public QAbstractTableModel {
  Q_OBJECT

public:
  static constexpr int kLineColumn = 0;
  static constexpr int kDuplicateColumn = 1;
  static constexpr int kFirstFieldColumn = 2;
  static constexpr int kCategoriesColumn = kFirstFieldColumn + static_cast<int>(kContactTextCount);
  static constexpr int kRestColumn = kCategoriesColumn + 1;
  static constexpr int kColumnCount = kRestColumn + 1;

  using QAbstractTableModel::QAbstractTableModel;

  // The plan must outlive the model or be replaced first.
  void setPlan(const ImportPlan* plan);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  const ImportPlan* m_plan = nullptr;
};

}  // namespace tolvane
