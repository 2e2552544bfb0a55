/*
 * Turns back edits that add refused characters by comparing each proposed text with the last one
 * the field held. validate() runs before the field changes, so m_lastText still has the old text;
 * textChanged then updates it, for text set by the program too. textEdited comes from the user's
 * edits alone and clears the reason.
 */
#include "gui/field_guard.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolTip>

#include "gui/qt_ui.h"

namespace tolvane {

FieldGuard::FieldGuard(FieldCheck check, QString reason, QLineEdit* edit, QLabel* reasonLabel)
    : QValidator(edit), m_check(check), m_reason(std::move(reason)), m_edit(edit), m_reasonLabel(reasonLabel) {
  m_lastText = edit->text();
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_lastText = text; });
  connect(edit, &QLineEdit::textEdited, this, [this] {
    if (m_reasonLabel->text() == m_reason) m_reasonLabel->clear();
  });
  edit->setValidator(this);
}

QValidator::State FieldGuard::validate(QString& input, int&) const {
  const std::size_t refused = refusedCharacterCount(m_check, fromQ(input));
  if (refused == 0) return Acceptable;
  // With two refused characters stored, deleting one gives 1 <= 2 and passes as Intermediate;
  // typing a third gives 3 > 2 and is turned back.
  if (refused <= refusedCharacterCount(m_check, fromQ(m_lastText))) return Intermediate;
  // The change is turned back; the reason stays in view while typing goes on.
  m_reasonLabel->setText(m_reason);
  m_edit->setToolTip(m_reason);
  QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), m_reason, m_edit);
  return Invalid;
}

QLabel* newInputHintLabel(const QString& objectName) {
  auto* label = new QLabel;
  label->setObjectName(objectName);
  label->setWordWrap(true);
  label->setMinimumHeight(label->fontMetrics().lineSpacing() * 2);
  label->setAccessibleName(FieldGuard::tr("Input hint"));
  QPalette warning = label->palette();
  warning.setColor(QPalette::WindowText, QColor(170, 0, 0));
  label->setPalette(warning);
  return label;
}

}  // namespace tolvane
