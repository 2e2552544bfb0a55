#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "store/contact.h"

class QMenu;
class QTreeView;

namespace tolvane {

class ContactListModel;
struct Settings;

// The contacts list's columns: their widths, shared out in proportion as the
// list changes its width, the further columns the user chose to see (from
// the header's right-click menu) and both as the settings remember them.
class ContactColumns final : public QObject {
  Q_OBJECT

public:
  // The columns at the window's first size; they grow with the list.
  static constexpr int kFirstWidths[] = {110, 110, 100};
  // A further column the user chose to see, at first.
  static constexpr int kExtraColumnWidth = 120;

  ContactColumns(QTreeView& list, ContactListModel& model);

  // Shows or hides a further column (any field after the nickname); its
  // texts are read from the store only while it is shown.
  void showColumn(ContactField field, bool shown);
  // Shares the list's width out between its columns in the proportions of
  // their first widths (or of those the user gave them), never narrower than
  // the first widths.
  void fit();
  // The shown further columns and the widths, from the settings and into them.
  void restore(const Settings& settings);
  void remember(Settings& settings) const;
  const std::vector<int>& proportions() const { return m_columnWidths; }

signals:
  // The further columns changed: the rows are to be listed again, with the
  // texts of the columns shown. The header's changes of widths meanwhile are
  // not taken as the user's.
  void columnsChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildMenu();
  void updateMenu();
  void keepUserWidth(int column, int newWidth);
  void setExtraFields(const std::vector<ContactField>& extra);

  QTreeView& m_list;
  ContactListModel& m_model;
  QMenu* m_contactColumnMenu = nullptr;
  // The columns' proportions: their first widths, or the user's.
  std::vector<int> m_columnWidths{std::begin(kFirstWidths), std::end(kFirstWidths)};
  bool m_fitting = false;
};

}  // namespace tolvane
