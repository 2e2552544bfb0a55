/*
 * Turns edits, clicks and choice changes in the search row into one signal, searchChanged().
 * Typing reaches searchNow() through a single-shot timer, the other triggers reach it directly,
 * and its receiver then reads isSearching() and search(). The controls themselves hold the state,
 * so each query reflects what the row shows at that moment. The constructor must build the
 * controls before it connects them. clear() is the one way to empty the box without a signal.
 */
#include "gui/search_widget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "exchange/field_limits.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/widget_helpers.h"
#include "store/contact_store.h"

namespace tolvane {
namespace {

// What the field choice holds for "All fields".
constexpr int kAllFields = -1;
// Stored as item data in the scope choice, so searchesAllCategories() does not depend on item
// order or translated captions.
enum class Scope { AllCategories, ThisCategory };

// The fixed size starts from `width` but grows with the caption and font. A caption 70 pixels wide
// with a 16-pixel icon needs 70 + 12 + 16 + 4 = 102, which wins over a `width` of 72.
QPushButton* searchButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon,
                          const QString& hint, int width) {
  auto* button = named(new QPushButton(icon, caption, parent), name);
  button->setToolTip(hint);
  const QFontMetrics metrics = button->fontMetrics();
  int needed = metrics.horizontalAdvance(caption) + 12;
  if (!icon.isNull()) needed += button->iconSize().width() + 4;
  button->setFixedSize(std::max(width, needed), std::max(24, metrics.height() + 8));
  return button;
}

QComboBox* choiceCombo(QWidget* parent, const char* name) {
  auto* combo = named(new QComboBox(parent), name);
  combo->setEditable(false);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return combo;
}

}  // namespace

SearchWidget::SearchWidget(QWidget* parent) : QGroupBox(tr("Search"), parent) {
  setObjectName(QStringLiteral("contactsSearchGroup"));
  m_typingTimer = new QTimer(this);
  m_typingTimer->setSingleShot(true);
  m_typingTimer->setInterval(kTypingPause);
  buildLayout();
  connectHandlers();
}

void SearchWidget::buildLayout() {
  m_searchEdit = named(new QLineEdit(this), "searchEdit");
  m_searchEdit->setMinimumWidth(96);
  m_searchEdit->setMaxLength(static_cast<int>(kMaxSearchTextBytes));
  m_searchEdit->setClearButtonEnabled(false);
  m_searchEdit->setToolTip(tr("Search text (Ctrl+F); Enter searches, Escape clears"));
  m_searchEdit->setAccessibleName(tr("Search text"));

  m_searchByLabel = named(new QLabel(tr("By : "), this), "searchByLabel");
  m_searchByCombo = choiceCombo(this, "searchByCombo");
  m_searchByCombo->addItem(tr("All fields"), kAllFields);
  // Each item holds the index of its ContactField, which search() casts back. Indexes start at 0,
  // so none can equal kAllFields.
  for (std::size_t i = 0; i < kContactTextCount; ++i) {
    const auto field = static_cast<ContactField>(i);
    m_searchByCombo->addItem(QCoreApplication::translate("tolvane::FieldLabel", fieldLabel(field)),
                             static_cast<int>(i));
  }
  m_searchByLabel->setBuddy(m_searchByCombo);

  m_searchScopeLabel = named(new QLabel(tr("In : "), this), "searchScopeLabel");
  m_searchScopeCombo = choiceCombo(this, "searchScopeCombo");
  m_searchScopeCombo->addItem(tr("All categories"), static_cast<int>(Scope::AllCategories));
  m_searchScopeCombo->addItem(tr("This category"), static_cast<int>(Scope::ThisCategory));
  m_searchScopeLabel->setBuddy(m_searchScopeCombo);

  m_searchButton = searchButton(this, "searchButton", tr("Search"),
                                themedIcon("edit-find", QStyle::SP_FileDialogContentsView), tr("Search (Enter)"), 72);
  m_resetSearchButton =
      searchButton(this, "resetSearchButton", QString(), themedIcon("edit-clear", QStyle::SP_DialogResetButton),
                   tr("Reset search (Escape)"), 24);
  // The box starts empty, so there is nothing to reset; updateResetButton() keeps the two in step
  // from here on.
  m_resetSearchButton->setEnabled(false);
  m_resetSearchButton->setAccessibleName(tr("Reset search"));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 0, 6, 3);
  row->setSpacing(5);
  // The stretch factor gives spare width to the box; the fixed-size choices and buttons keep
  // theirs.
  row->addWidget(m_searchEdit, 1);
  row->addWidget(m_searchByLabel);
  row->addWidget(m_searchByCombo);
  row->addWidget(m_searchScopeLabel);
  row->addWidget(m_searchScopeCombo);
  row->addWidget(m_searchButton);
  row->addWidget(m_resetSearchButton);

  // The chain must start and end at the widgets that firstInTabOrder() and lastInTabOrder()
  // return, because the window joins its own order there.
  QWidget::setTabOrder(m_searchEdit, m_searchByCombo);
  QWidget::setTabOrder(m_searchByCombo, m_searchScopeCombo);
  QWidget::setTabOrder(m_searchScopeCombo, m_searchButton);
  QWidget::setTabOrder(m_searchButton, m_resetSearchButton);
}

void SearchWidget::connectHandlers() {
  // textEdited is emitted for the user's edits only, not for clear() on the box, so emptying it
  // from code never starts the timer.
  connect(m_searchEdit, &QLineEdit::textEdited, this, &SearchWidget::textEdited);
  connect(m_searchEdit, &QLineEdit::returnPressed, this, &SearchWidget::searchNow);
  connect(m_searchButton, &QPushButton::clicked, this, &SearchWidget::searchNow);
  connect(m_resetSearchButton, &QPushButton::clicked, this, &SearchWidget::resetSearch);
  connect(m_typingTimer, &QTimer::timeout, this, &SearchWidget::searchNow);
  connect(m_searchByCombo, &QComboBox::currentIndexChanged, this, &SearchWidget::choiceChanged);
  connect(m_searchScopeCombo, &QComboBox::currentIndexChanged, this, &SearchWidget::choiceChanged);
  m_searchEdit->installEventFilter(this);
}

bool SearchWidget::isSearching() const { return !m_searchEdit->text().isEmpty(); }

bool SearchWidget::searchesAllCategories() const {
  return m_searchScopeCombo->currentData().toInt() == static_cast<int>(Scope::AllCategories);
}

// An unset optional means no restriction: `field` stays unset for "All fields", and `categoryId`
// for "All categories", where `selectedCategoryId` is ignored.
ContactSearch SearchWidget::search(std::int32_t selectedCategoryId) const {
  ContactSearch search{fromQ(m_searchEdit->text()), std::nullopt, std::nullopt};
  if (const int field = m_searchByCombo->currentData().toInt(); field != kAllFields)
    search.field = static_cast<ContactField>(field);
  if (!searchesAllCategories()) search.categoryId = selectedCategoryId;
  return search;
}

void SearchWidget::clear() {
  // A pause still running would otherwise end in searchChanged() after the box was emptied
  // silently.
  m_typingTimer->stop();
  m_searchEdit->clear();
  updateResetButton();
}

void SearchWidget::setCategoryName(const QString& name) {
  m_categoryName = name;
  m_resetSearchButton->setToolTip(
      tr("Reset search. Shows again all the contacts of the category '%1'.").arg(m_categoryName));
}

void SearchWidget::focusSearch() {
  m_searchEdit->setFocus(Qt::ShortcutFocusReason);
  m_searchEdit->selectAll();
}

void SearchWidget::searchNow() {
  // Enter 100 ms after a keystroke searches at once; without this stop the timer would emit a
  // second time 50 ms later.
  m_typingTimer->stop();
  updateResetButton();
  emit searchChanged();
}

// Emptying the box emits nothing that is connected here, so searchNow() must follow; receivers
// then find isSearching() false.
void SearchWidget::resetSearch() {
  m_searchEdit->clear();
  searchNow();
}

QWidget* SearchWidget::firstInTabOrder() const { return m_searchEdit; }
QWidget* SearchWidget::lastInTabOrder() const { return m_resetSearchButton; }

void SearchWidget::textEdited() {
  updateResetButton();
  // Starting a running timer restarts it: keystrokes at 0, 100 and 200 ms give one search, at 350
  // ms.
  m_typingTimer->start();
}

// With an empty box the choices change no result, so no signal is sent; the new choice counts from
// the next search.
void SearchWidget::choiceChanged() {
  if (isSearching()) searchNow();
}

void SearchWidget::updateResetButton() { m_resetSearchButton->setEnabled(isSearching()); }

bool SearchWidget::eventFilter(QObject* watched, QEvent* event) {
  // Swallowing the event keeps the line edit from accepting it, which would claim the key before
  // the window's shortcuts are tried.
  if (watched == m_searchEdit && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_E)) {
    // A line edit takes Ctrl+E as "end of line" on this desktop; in the
    // search box it exports, as everywhere else in the window.
    return true;
  }
  // Only key() is compared, so Escape resets with modifiers held too. Returning true ends the
  // handling here, and the key press goes no further.
  if (watched == m_searchEdit && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    resetSearch();
    return true;
  }
  return QGroupBox::eventFilter(watched, event);
}

}  // namespace tolvane
