#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "store/contact_listing.h"

namespace tolvane {

// The main window's contacts: the store's compact listing (ids and texts in
// a few flat buffers), one check box per row as a bit, and the order of a
// sort as one index per row, so that a list of a million contacts costs
// little more than its texts. The columns are name, surname and nickname,
// then the further fields the user chose to see. Column 0 carries the check
// box and, as item data (Qt::UserRole), the contact id.
class ContactListModel final : public QAbstractTableModel {
  Q_OBJECT

public:
  static constexpr int kNameColumn = 0;
  static constexpr int kSurnameColumn = 1;
  static constexpr int kNicknameColumn = 2;
  static constexpr int kColumnCount = 3;

  explicit ContactListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The fields shown as columns: always name, surname and nickname first,
  // then `extra` in field order (without repeats). A column the listing
  // held lacks stays empty until the next setContacts.
  void setExtraFields(const std::vector<ContactField>& extra);
  const std::vector<ContactField>& fields() const { return m_fields; }

  // Shows these contacts, all unchecked, in the order given: one reset.
  void setContacts(ContactListing contacts);
  void clear() { setContacts(ContactListing()); }

  // Orders the rows by the texts of `column` in the ContactTextOrder of the user's locale. Checks,
  // the highlighted row and the selection move with their rows.
  void sortByColumn(int column, bool ascending);

  std::int32_t contactId(int row) const { return m_listing.id(listed(row)); }
  bool isChecked(int row) const { return m_checked[listed(row)]; }
  void setAllChecked(bool checked);
  // Checks the rows of these contacts (a list refilled with other columns
  // keeps the user's checks); the others stay as they are.
  void setCheckedIds(std::vector<std::int32_t> ids);
  // The checked rows' ids in list order.
  std::vector<std::int32_t> checkedIds() const;
  bool anyChecked() const;

private:
  // The listing's row shown at `row`.
  std::size_t listed(int row) const {
    const auto at = static_cast<std::size_t>(row);
    return m_order.empty() ? at : m_order[at];
  }
  std::string_view text(int row, int column) const;
  void matchColumns();

  std::vector<ContactField> m_fields = ContactListing::shortFields();
  ContactListing m_listing;
  // For each column, the listing's column with its texts, or -1.
  std::vector<int> m_listingColumn;
  // The listing's rows in the order shown; empty while that is the store's.
  std::vector<std::uint32_t> m_order;
  // By the listing's row.
  std::vector<bool> m_checked;
};

}  // namespace tolvane
