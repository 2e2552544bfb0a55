#pragma once

#include <QString>
#include <QValidator>

#include "common/input_checks.h"

class QLabel;
class QLineEdit;

namespace tolvane {

// Guards what is typed or pasted into a line edit by a core check without
// interrupting the typing: a key that would add a character the check refuses
// is not taken, the field keeps its text, and `reasonLabel` shows `reason`
// until the next key that is taken. A stored text the check refuses (an import
// can store one) is shown as it is and can be edited: only a change that adds
// refused characters is turned back.
class FieldGuard final : public QValidator {
  Q_OBJECT

public:
  FieldGuard(FieldCheck check, QString reason, QLineEdit* edit, QLabel* reasonLabel);

  State validate(QString& input, int& position) const override;

private:
  FieldCheck m_check;
  QString m_reason;
  QLineEdit* m_edit;
  QLabel* m_reasonLabel;
  // The field's text as last taken, set or shown.
  QString m_lastText;
};

// The label a guarded field shows its reason in: wraps, keeps its height
// while empty so the window does not jump, and is named for screen readers.
QLabel* newInputHintLabel(const QString& objectName);

}  // namespace tolvane
