#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "store/contact.h"

namespace tolvane {

// The main window's contacts: one compact row per contact (its id, the three
// texts the list shows and its check box), so that a list of a million
// contacts costs little more than their texts. Column 0 carries the check box
// and, as item data (Qt::UserRole), the contact id.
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

  // Shows these contacts, all unchecked, in the order given: one reset.
  void setContacts(std::vector<ContactListing> contacts);
  void clear() { setContacts({}); }

  // Orders the rows by the texts of `column` in the ContactTextOrder of the user's locale. Checks,
  // the highlighted row and the selection move with their rows.
  void sortByColumn(int column, bool ascending);

  std::int32_t contactId(int row) const { return m_rows[static_cast<std::size_t>(row)].id; }
  bool isChecked(int row) const { return m_checked[static_cast<std::size_t>(row)]; }
  void setAllChecked(bool checked);
  // The checked rows' ids in list order.
  std::vector<std::int32_t> checkedIds() const;
  bool anyChecked() const;

private:
  using Row = ContactListing;
  const std::string& text(const Row& row, int column) const;

  // The rows as the store listed them (taken over, not copied), and their
  // check boxes beside them.
  std::vector<Row> m_rows;
  std::vector<bool> m_checked;
};

}  // namespace tolvane
