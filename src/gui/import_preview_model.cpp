/*
 * Turns an import plan into table cells at the moment the view asks for them. The model owns no
 * rows: it reads through a pointer that setPlan() exchanges, and without a plan it has columns but
 * no rows. The column constants in the header fix which part of a row each cell shows.
 */
#include "gui/import_preview_model.h"

#include <QBrush>
#include <QCoreApplication>
#include <QPalette>

#include "exchange/field_limits.h"
#include "gui/qt_ui.h"

namespace tolvane {

// The reset makes attached views drop their indexes and ask for everything again. Passing null
// detaches the model, which must happen before the plan it points to is changed.
void ImportPreviewModel::setPlan(const ImportPlan* plan) {
  beginResetModel();
  m_plan = plan;
  endResetModel();
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || m_plan == nullptr ? 0 : static_cast<int>(m_plan->rows.size());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const {
  if (m_plan == nullptr || !index.isValid() || index.row() >= rowCount()) return {};
  const ImportRow& row = m_plan->rows[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  // Does not look at the column, so a possible duplicate is tinted across its whole row.
  if (role == Qt::BackgroundRole && row.isDuplicate()) return QBrush(QColor(255, 236, 179));
  if (role == Qt::ToolTipRole && column == kRestColumn && !row.rest.empty()) {
    QString lines;
    for (const std::string& line : row.rest) lines += (lines.isEmpty() ? QString() : QStringLiteral("\n")) + toQ(line);
    return lines;
  }
  if (role != Qt::DisplayRole) return {};
  if (column == kLineColumn) return QVariant::fromValue<qulonglong>(row.line);
  if (column == kDuplicateColumn) return toQ(row.duplicateReason);
  if (column == kCategoriesColumn) {
    QStringList names;
    for (const std::string& name : row.categories) names << toQ(name);
    return names.join(QStringLiteral(", "));
  }
  // An invalid QVariant leaves the cell blank where a 0 would only distract.
  if (column == kRestColumn) return row.rest.empty() ? QVariant() : QVariant(static_cast<int>(row.rest.size()));
  // The other columns have returned by now, so this is a field column: column 2 reads texts[0],
  // and the last one before the categories reads the last text.
  const std::string_view text = row.texts[static_cast<std::size_t>(column - kFirstFieldColumn)];
  // One line in the table; the whole text is stored.
  return toQ(text).replace(QLatin1Char('\n'), QStringLiteral(" \u21B5 "));
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kLineColumn:
      return tr("Line");
    case kDuplicateColumn:
      return tr("Possible duplicate");
    case kCategoriesColumn:
      return tr("Categories");
    case kRestColumn:
      return tr("Not in a field");
    default:
      return QCoreApplication::translate("tolvane::FieldLabel",
                                         fieldLabel(static_cast<ContactField>(section - kFirstFieldColumn)));
  }
}

}  // namespace tolvane
