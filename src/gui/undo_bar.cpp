/*
 * Shows a bar while a removal can be undone and holds the removed items meanwhile. A click only
 * emits undoAsked(); the items leave through take(). Replacing, ending or destroying the offer
 * goes through withdraw(), which wipes the contacts first.
 */
#include "gui/undo_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <utility>

#include "gui/widget_helpers.h"

namespace tolvane {

UndoBar::UndoBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("undoPanel"));
  m_undoLabel = named(new QLabel(this), "undoLabel");
  m_undoButton = named(new QPushButton(tr("&Undo"), this), "undoButton");
  m_undoButton->setToolTip(tr("Put back what was removed (Ctrl+Z)"));
  auto* bar = new QHBoxLayout(this);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addWidget(m_undoLabel, 1);
  bar->addWidget(m_undoButton);
  hide();
  connect(m_undoButton, &QPushButton::clicked, this, &UndoBar::undoAsked);
}

UndoBar::~UndoBar() { withdraw(); }

void UndoBar::offer(RemovedItems removed, const QString& text) {
  withdraw();
  m_removed = std::move(removed);
  m_undoLabel->setText(text);
  show();
}

void UndoBar::withdraw() {
  // What was removed is contact data: none of it stays behind in freed memory.
  for (Contact& contact : m_removed.contacts) contact.wipeTexts();
  m_removed = {};
  m_undoLabel->clear();
  hide();
}

RemovedItems UndoBar::take() {
  // Moved out before withdraw(), which wipes the contacts still held and would otherwise blank the
  // ones returned.
  RemovedItems removed = std::exchange(m_removed, {});
  withdraw();
  return removed;
}

}  // namespace tolvane
