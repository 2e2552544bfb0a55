/*
 * Keeps one list of column widths in step with the view, the model and the settings.
 * m_columnWidths holds proportions, which fit() turns into pixels each time the viewport is
 * resized. A header drag comes back through keepUserWidth() and replaces the proportions with the
 * widths on screen. Since the program's own changes raise the same header signal, m_fitting is set
 * around them to tell the two apart. Further columns come from the header menu or the settings,
 * and both go through setExtraFields().
 */
#include "gui/contact_columns.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <algorithm>
#include <utility>

#include "exchange/field_limits.h"
#include "gui/contact_list_model.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"
#include "settings/settings_store.h"

namespace tolvane {
namespace {

// The widths 110, 110 and 100 become "110,110,100"; an empty list gives an empty string.
std::string writeNumbers(const std::vector<int>& numbers) {
  std::string text;
  for (int number : numbers) {
    if (!text.empty()) text += ',';
    text += std::to_string(number);
  }
  return text;
}

}  // namespace

// The view is the QObject parent and deletes this object with itself. The first widths are set
// before the header is connected, so they are not taken for a drag.
ContactColumns::ContactColumns(QTreeView& list, ContactListModel& model)
    : QObject(&list), m_list(list), m_model(model) {
  for (int column = 0; column < ContactListModel::kColumnCount; ++column)
    m_list.setColumnWidth(column, kFirstWidths[column]);
  buildMenu();
  connect(m_list.header(), &QHeaderView::sectionResized, this,
          [this](int column, int, int newWidth) { keepUserWidth(column, newWidth); });
  m_list.viewport()->installEventFilter(this);
}

bool ContactColumns::eventFilter(QObject* watched, QEvent* event) {
  // The viewport is watched because its width, without frame and scroll bar, is what fit() shares
  // out. The event is passed on, so the view still handles it.
  if (event->type() == QEvent::Resize && watched == m_list.viewport()) fit();
  return QObject::eventFilter(watched, event);
}

void ContactColumns::buildMenu() {
  m_contactColumnMenu = named(new QMenu(&m_list), "contactColumnMenu");
  for (std::size_t i = ContactListModel::kColumnCount; i < kContactTextCount; ++i) {
    const auto field = static_cast<ContactField>(i);
    QAction* action = m_contactColumnMenu->addAction(
        withoutMnemonics(QCoreApplication::translate("tolvane::FieldLabel", fieldLabel(field))));
    action->setObjectName(QStringLiteral("showColumn_") + QString::fromLatin1(contactColumnName(field)));
    action->setCheckable(true);
    action->setData(static_cast<int>(i));
    // triggered comes from the user's choice, not from setChecked(), so updateMenu() can set the
    // checks without calling showColumn() again.
    connect(action, &QAction::triggered, this,
            [this, field](bool checked) { runGuarded([&] { showColumn(field, checked); }); });
  }
  QHeaderView* header = m_list.header();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  header->setToolTip(tr("Right-click to choose the columns shown"));
  connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& position) {
    updateMenu();
    m_contactColumnMenu->popup(header->viewport()->mapToGlobal(position));
  });
}

void ContactColumns::updateMenu() {
  const std::vector<ContactField>& shown = m_model.fields();
  for (QAction* action : m_contactColumnMenu->actions()) {
    const auto field = static_cast<ContactField>(action->data().toInt());
    action->setChecked(std::find(shown.begin(), shown.end(), field) != shown.end());
  }
}

void ContactColumns::setExtraFields(const std::vector<ContactField>& extra) {
  // The header's own changes of widths while the columns change are not the user's.
  const bool wasFitting = std::exchange(m_fitting, true);
  m_model.setExtraFields(extra);
  m_fitting = wasFitting;
}

void ContactColumns::showColumn(ContactField field, bool shown) {
  if (static_cast<int>(field) < ContactListModel::kColumnCount) return;
  const std::vector<ContactField>& fields = m_model.fields();
  std::vector<ContactField> extra(fields.begin() + ContactListModel::kColumnCount, fields.end());
  // Removing the field first prevents duplicates: showing a column that is already shown leaves
  // the count unchanged, and the size test below returns before any width is reset.
  extra.erase(std::remove(extra.begin(), extra.end(), field), extra.end());
  if (shown) extra.push_back(field);
  const std::size_t before = fields.size();
  setExtraFields(extra);
  if (m_model.fields().size() == before) return;
  // The user's column widths stay, a new column takes its first width.
  m_columnWidths.resize(ContactListModel::kColumnCount);
  // The widths were first cut back to the fixed columns, so every further column starts again at
  // kExtraColumnWidth, not just the new one.
  m_columnWidths.resize(m_model.fields().size(), kExtraColumnWidth);
  updateMenu();
  const bool wasFitting = std::exchange(m_fitting, true);
  emit columnsChanged();
  m_fitting = wasFitting;
  fit();
}

void ContactColumns::restore(const Settings& settings) {
  std::vector<ContactField> extra;
  for (const QString& part :
       QString::fromStdString(settings.windowContactColumnsShown).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int number = part.trimmed().toInt(&ok);
    // A number no field has is passed over: the other columns still show.
    if (ok && number >= ContactListModel::kColumnCount && number < static_cast<int>(kContactTextCount))
      extra.push_back(static_cast<ContactField>(number));
  }
  setExtraFields(extra);
  m_columnWidths.resize(m_model.fields().size(), kExtraColumnWidth);
  updateMenu();
  const std::vector<int> widths = numbersFromSettings(settings.windowContactColumnWidths);
  // Saved widths count only as a complete set: one number too few or a zero drops them all, and
  // the proportions set above stay.
  if (widths.size() == m_columnWidths.size() &&
      std::all_of(widths.begin(), widths.end(), [](int width) { return width > 0 && width < 100000; })) {
    m_columnWidths = widths;
    fit();
  }
}

void ContactColumns::remember(Settings& settings) const {
  settings.windowContactColumnWidths = writeNumbers(m_columnWidths);
  std::vector<int> shown;
  const std::vector<ContactField>& fields = m_model.fields();
  for (std::size_t i = ContactListModel::kColumnCount; i < fields.size(); ++i)
    shown.push_back(static_cast<int>(fields[i]));
  settings.windowContactColumnsShown = writeNumbers(shown);
}

void ContactColumns::keepUserWidth(int column, int newWidth) {
  // Resizes made by the program arrive here while m_fitting is set and are ignored; otherwise
  // rounded pixel widths would replace the proportions.
  if (m_fitting || column < 0 || column >= static_cast<int>(m_columnWidths.size())) return;
  // The user dragged a column's edge: from now on the columns keep these
  // proportions when the list changes its width.
  for (int c = 0; c < static_cast<int>(m_columnWidths.size()); ++c)
    m_columnWidths[static_cast<std::size_t>(c)] = c == column ? newWidth : m_list.columnWidth(c);
}

void ContactColumns::fit() {
  const int columns = m_model.columnCount();
  m_columnWidths.resize(static_cast<std::size_t>(columns), kExtraColumnWidth);
  int designed = (columns - ContactListModel::kColumnCount) * kExtraColumnWidth;
  for (int width : kFirstWidths) designed += width;
  int proportions = 0;
  for (int width : m_columnWidths) proportions += width;
  // Below the designed width the columns stop shrinking and extend past the viewport.
  const int available = std::max(m_list.viewport()->width(), designed);
  const bool wasFitting = std::exchange(m_fitting, true);
  int left = available;
  for (int column = 0; column < columns; ++column) {
    const bool last = column + 1 == columns;
    // The division rounds down and the last column takes what is left, so the widths add up
    // exactly. Proportions 110, 110, 100 in 500 pixels give 171, 171 and 158. The proportions must
    // not add up to zero, as their sum is the divisor.
    const int width = last ? left : m_columnWidths[static_cast<std::size_t>(column)] * available / proportions;
    m_list.setColumnWidth(column, width);
    left -= width;
  }
  m_fitting = wasFitting;
}

}  // namespace tolvane
