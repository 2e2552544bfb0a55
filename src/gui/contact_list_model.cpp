/*
 * Shows a contact listing as a table with two lookups in between: m_order turns a shown row into
 * the listing's row, and m_listingColumn turns a shown column into the listing's column. Checks
 * are stored by the listing's row, so sorting only replaces m_order and leaves them alone. New
 * contacts or other columns go through a model reset, a sort through a layout change that carries
 * the view's persistent indexes along.
 */
#include "gui/contact_list_model.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <algorithm>
#include <numeric>
#include <utility>

#include "common/contacts_sort.h"
#include "exchange/field_limits.h"

namespace tolvane {
namespace {

QString shown(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Hands the pages of a list let go back to the system: the allocator keeps
// them otherwise, and a window switching between long lists would grow.
void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

ContactListModel::ContactListModel(QObject* parent) : QAbstractTableModel(parent) { matchColumns(); }

int ContactListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_listing.size());
}

int ContactListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

std::string_view ContactListModel::text(int row, int column) const {
  const int from = m_listingColumn[static_cast<std::size_t>(column)];
  if (from < 0) return {};
  return m_listing.text(listed(row), static_cast<std::size_t>(from));
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return shown(text(index.row(), index.column()));
    case Qt::CheckStateRole:
      if (index.column() == kNameColumn) return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::UserRole:
      if (index.column() == kNameColumn) return contactId(index.row());
      return {};
    default:
      return {};
  }
}

bool ContactListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kNameColumn || role != Qt::CheckStateRole) return false;
  // Stored under the listing's row, so it stays with its contact after a sort. Anything but
  // Qt::Checked, a partial check included, clears the mark.
  m_checked[listed(index.row())] = value.toInt() == Qt::Checked;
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
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
  switch (section) {
    case kNameColumn:
      return tr("Name");
    case kSurnameColumn:
      return tr("Surname");
    case kNicknameColumn:
      return tr("Nickname");
    default:
      return QCoreApplication::translate("tolvane::FieldLabel",
                                         fieldLabel(m_fields[static_cast<std::size_t>(section)]));
  }
}

void ContactListModel::setExtraFields(const std::vector<ContactField>& extra) {
  std::vector<ContactField> fields = ContactListing::shortFields();
  // Walking the fields in enum order, from the first one after the short fields, sorts the extras
  // and drops repeats: City, Address, City adds Address, then City. This relies on the short
  // fields being the first enum values.
  for (std::size_t i = fields.size(); i < kContactTextCount; ++i) {
    const auto field = static_cast<ContactField>(i);
    if (std::find(extra.begin(), extra.end(), field) != extra.end()) fields.push_back(field);
  }
  if (fields == m_fields) return;
  beginResetModel();
  m_fields = std::move(fields);
  matchColumns();
  endResetModel();
}

// Has to run after each change of m_fields or m_listing, as text() indexes the result unchecked.
// With columns Name, Surname, Nickname, City and a listing of the first three, it gives 0, 1, 2,
// -1.
void ContactListModel::matchColumns() {
  m_listingColumn.clear();
  const std::vector<ContactField>& held = m_listing.fields();
  for (ContactField field : m_fields) {
    const auto found = std::find(held.begin(), held.end(), field);
    m_listingColumn.push_back(found == held.end() ? -1 : static_cast<int>(found - held.begin()));
  }
}

void ContactListModel::setContacts(ContactListing contacts) {
  beginResetModel();
  // The store's listing is taken over whole, and the old rows are freed
  // here, before the memory is handed back: a string moved onto hands its
  // old buffer to the one it takes over, and `contacts` would free it only
  // after this returns, into memory the allocator then keeps.
  { const ContactListing old = std::exchange(m_listing, std::move(contacts)); }
  matchColumns();
  // Swapping with an empty vector frees the buffer, which clear() would keep. An empty m_order
  // also means the listing's own order.
  std::vector<std::uint32_t>().swap(m_order);
  m_checked.assign(m_listing.size(), false);
  m_checked.shrink_to_fit();
  endResetModel();
  releaseFreedMemory();
}

void ContactListModel::sortByColumn(int column, bool ascending) {
  if (column < 0 || column >= columnCount()) return;
  // Views turn their selection into persistent indexes on this signal, so it must come before
  // persistentIndexList() is read.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const int rows = rowCount();
  std::vector<std::uint32_t> order;
  {
    std::vector<std::string_view> texts;
    texts.reserve(m_listing.size());
    for (int row = 0; row < rows; ++row) texts.push_back(text(row, column));
    // Entry i is the row shown now that moves to row i, so listed() must still translate through
    // the old m_order. With m_order 2, 0, 1 and positions 1, 2, 0 the new order is 0, 1, 2.
    const std::vector<std::size_t> positions = ContactTextOrder().sortedPositions(texts, ascending);
    order.reserve(positions.size());
    for (std::size_t position : positions)
      order.push_back(static_cast<std::uint32_t>(listed(static_cast<int>(position))));

    // Only the highlighted and selected rows are kept as persistent indexes:
    // a few, however long the list.
    std::vector<int> newPosition(positions.size());
    // The inverse of positions: from a row shown now to where it goes. With positions 1, 2, 0 row
    // 0 goes to 2.
    for (std::size_t i = 0; i < positions.size(); ++i) newPosition[positions[i]] = static_cast<int>(i);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
      after.push_back(index(newPosition[static_cast<std::size_t>(old.row())], old.column()));
    changePersistentIndexList(before, after);
  }
  m_order = std::move(order);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  releaseFreedMemory();
}

void ContactListModel::setAllChecked(bool checked) {
  m_checked.assign(m_listing.size(), checked);
  // The guard keeps an empty list from asking for row -1.
  if (rowCount() > 0) emit dataChanged(index(0, kNameColumn), index(rowCount() - 1, kNameColumn), {Qt::CheckStateRole});
}

void ContactListModel::setCheckedIds(std::vector<std::int32_t> ids) {
  if (ids.empty()) return;
  // Sorted once so that each row costs a binary search instead of a pass over all ids. The loop
  // runs over the listing's rows, which is how m_checked is indexed.
  std::sort(ids.begin(), ids.end());
  for (std::size_t row = 0; row < m_listing.size(); ++row)
    if (std::binary_search(ids.begin(), ids.end(), m_listing.id(row))) m_checked[row] = true;
  if (rowCount() > 0) emit dataChanged(index(0, kNameColumn), index(rowCount() - 1, kNameColumn), {Qt::CheckStateRole});
}

std::vector<std::int32_t> ContactListModel::checkedIds() const {
  std::vector<std::int32_t> ids;
  for (int row = 0; row < rowCount(); ++row)
    if (isChecked(row)) ids.push_back(contactId(row));
  return ids;
}

bool ContactListModel::anyChecked() const {
  return std::find(m_checked.begin(), m_checked.end(), true) != m_checked.end();
}

}  // namespace tolvane
