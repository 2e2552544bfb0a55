#pragma once

#include <QGroupBox>
#include <cstdint>

#include "store/contact_search.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tolvane {

// The search row above the contacts list: the search box, what to search
// (all fields or one) and where (every category or the selected one), the
// Search and Reset buttons. It filters as the user types: searchChanged() is
// emitted once the typing has paused for kTypingPause, at once for Enter,
// Search, Reset, Escape and a changed choice. The window that owns the list
// runs the search (search()) or, while isSearching() is false, shows its
// category again.
class SearchWidget final : public QGroupBox {
  Q_OBJECT

public:
  static constexpr int kTypingPause = 150;  // milliseconds

  explicit SearchWidget(QWidget* parent = nullptr);

  // There is text to search for.
  bool isSearching() const;
  bool searchesAllCategories() const;
  // The search the row asks for, in the category `selectedCategoryId` when
  // the user chose "This category".
  ContactSearch search(std::int32_t selectedCategoryId) const;
  // Empties the box without a signal: the window shows a category anew.
  void clear();
  // Names the category that Reset shows again, in its tooltip.
  void setCategoryName(const QString& name);
  // Ctrl+F: the search box, its text selected.
  void focusSearch();
  // Runs the search now, as Enter does.
  void searchNow();
  // Empties the box and shows the category again, as Reset does.
  void resetSearch();
  // The ends of the row's tab order, for the window's own.
  QWidget* firstInTabOrder() const;
  QWidget* lastInTabOrder() const;

signals:
  void searchChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildLayout();
  void connectHandlers();
  void textEdited();
  void choiceChanged();
  void updateResetButton();

  QTimer* m_typingTimer = nullptr;
  QString m_categoryName;

  QLineEdit* m_searchEdit = nullptr;
  QLabel* m_searchByLabel = nullptr;
  QComboBox* m_searchByCombo = nullptr;
  QLabel* m_searchScopeLabel = nullptr;
  QComboBox* m_searchScopeCombo = nullptr;
  QPushButton* m_searchButton = nullptr;
  QPushButton* m_resetSearchButton = nullptr;
};

}  // namespace tolvane
