#include "gui/contact_list_model.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <numeric>

#include "common/contacts_sort.h"

namespace tolvane {
namespace {

QString shown(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Hands the pages of a list let go back to the system: the allocator keeps
// them otherwise, and a window switching between long lists would grow.
void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

ContactListModel::ContactListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ContactListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ContactListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

const std::string& ContactListModel::text(const Row& row, int column) const {
  switch (column) {
    case kSurnameColumn:
      return row.surname;
    case kNicknameColumn:
      return row.nickname;
    default:
      return row.name;
  }
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = m_rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return shown(text(row, index.column()));
    case Qt::CheckStateRole:
      if (index.column() == kNameColumn) return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::UserRole:
      if (index.column() == kNameColumn) return row.id;
      return {};
    default:
      return {};
  }
}

bool ContactListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kNameColumn || role != Qt::CheckStateRole) return false;
  m_checked[static_cast<std::size_t>(index.row())] = value.toInt() == Qt::Checked;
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
      return tr("Name");
    case kSurnameColumn:
      return tr("Surname");
    case kNicknameColumn:
      return tr("Nickname");
    default:
      return {};
  }
}

void ContactListModel::setContacts(std::vector<ContactListing> contacts) {
  beginResetModel();
  // The store's list is taken over whole, and the old rows go with it; room
  // the list does not fill is never touched, so it costs no memory.
  m_rows = std::move(contacts);
  m_checked.assign(m_rows.size(), false);
  m_checked.shrink_to_fit();
  endResetModel();
  releaseFreedMemory();
}

void ContactListModel::sortByColumn(int column, bool ascending) {
  if (column < 0 || column >= kColumnCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<std::string_view> texts;
  texts.reserve(m_rows.size());
  for (const Row& row : m_rows) texts.push_back(text(row, column));
  const std::vector<std::size_t> order = ContactTextOrder().sortedPositions(texts, ascending);

  // The rows move to their places along the cycles of the order, in place:
  // no second list of every row while the first is still held.
  std::vector<bool> placed(m_rows.size());
  for (std::size_t start = 0; start < m_rows.size(); ++start) {
    if (placed[start]) continue;
    Row held = std::move(m_rows[start]);
    const bool heldChecked = m_checked[start];
    for (std::size_t to = start;;) {
      placed[to] = true;
      const auto from = static_cast<std::size_t>(order[to]);
      if (from == start) {
        m_rows[to] = std::move(held);
        m_checked[to] = heldChecked;
        break;
      }
      m_rows[to] = std::move(m_rows[from]);
      m_checked[to] = m_checked[from];
      to = from;
    }
  }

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
  m_checked.assign(m_rows.size(), checked);
  if (!m_rows.empty())
    emit dataChanged(index(0, kNameColumn), index(rowCount() - 1, kNameColumn), {Qt::CheckStateRole});
}

std::vector<std::int32_t> ContactListModel::checkedIds() const {
  std::vector<std::int32_t> ids;
  for (std::size_t i = 0; i < m_rows.size(); ++i)
    if (m_checked[i]) ids.push_back(m_rows[i].id);
  return ids;
}

bool ContactListModel::anyChecked() const {
  return std::find(m_checked.begin(), m_checked.end(), true) != m_checked.end();
}

}  // namespace tolvane
