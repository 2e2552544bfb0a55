#include "gui/contact_list_model.h"

#include <algorithm>
#include <numeric>

#include "common/contacts_sort.h"

namespace tolvane {
namespace {

QString shown(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

ContactListModel::ContactListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ContactListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ContactListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

const std::string& ContactListModel::text(const Row& row, int column) const {
  switch (column) {
    case kSurnameColumn:
      return row.contact.surname;
    case kNicknameColumn:
      return row.contact.nickname;
    default:
      return row.contact.name;
  }
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = m_rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return shown(text(row, index.column()));
    case Qt::CheckStateRole:
      if (index.column() == kNameColumn) return row.checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::UserRole:
      if (index.column() == kNameColumn) return row.contact.id;
      return {};
    default:
      return {};
  }
}

bool ContactListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kNameColumn || role != Qt::CheckStateRole) return false;
  m_rows[static_cast<std::size_t>(index.row())].checked = value.toInt() == Qt::Checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (index.column() == kNameColumn) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kNameColumn:
      return QStringLiteral("Name");
    case kSurnameColumn:
      return QStringLiteral("Surname");
    case kNicknameColumn:
      return QStringLiteral("Nickname");
    default:
      return {};
  }
}

void ContactListModel::setContacts(std::vector<ContactListing> contacts) {
  beginResetModel();
  m_rows.clear();
  m_rows.shrink_to_fit();  // a long list followed by a short one keeps no room
  m_rows.reserve(contacts.size());
  for (ContactListing& contact : contacts) m_rows.push_back({std::move(contact), false});
  endResetModel();
}

void ContactListModel::sortByColumn(int column, bool ascending) {
  if (column < 0 || column >= kColumnCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<std::string_view> texts;
  texts.reserve(m_rows.size());
  for (const Row& row : m_rows) texts.push_back(text(row, column));
  const std::vector<std::size_t> order = ContactTextOrder().sortedPositions(texts, ascending);

  std::vector<Row> sorted;
  sorted.reserve(m_rows.size());
  for (std::size_t old : order) sorted.push_back(std::move(m_rows[old]));
  m_rows = std::move(sorted);

  // Only the highlighted and selected rows are kept as persistent indexes:
  // a few, however long the list.
  std::vector<int> newPosition(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) newPosition[order[i]] = static_cast<int>(i);
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& old : before)
    after.push_back(index(newPosition[static_cast<std::size_t>(old.row())], old.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ContactListModel::setAllChecked(bool checked) {
  for (Row& row : m_rows) row.checked = checked;
  if (!m_rows.empty())
    emit dataChanged(index(0, kNameColumn), index(rowCount() - 1, kNameColumn), {Qt::CheckStateRole});
}

std::vector<std::int32_t> ContactListModel::checkedIds() const {
  std::vector<std::int32_t> ids;
  for (const Row& row : m_rows)
    if (row.checked) ids.push_back(row.contact.id);
  return ids;
}

bool ContactListModel::anyChecked() const {
  return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.checked; });
}

}  // namespace tolvane
