/*
 * Small helpers shared by the windows: placing them, warning about a new password's length,
 * noticing unsaved edits and converting texts. A window takes an editableState() snapshot, and
 * mayDiscardChanges() later compares a fresh one with it.
 */
#include "gui/widget_helpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QWidget>

#include "common/password_rules.h"
#include "common/secure.h"
#include "common/user_interface.h"
#include "gui/qt_ui.h"

namespace tolvane {

void centreOnDesktop(QWidget& window) {
  QScreen* screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // The frame around the window counts too. With 1280x680 free, a 1300x700 window and a 16x39
  // frame, the window becomes 1264x641. The minimum size hint still wins over the free area.
  const QSize decoration = window.frameGeometry().size() - window.size();
  const QSize fitting = (available.size() - decoration).boundedTo(window.size());
  if (fitting != window.size()) window.resize(fitting.expandedTo(window.minimumSizeHint()));
  // Read again, as the resize above may have changed it.
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

QLabel* makeNewPasswordHintLabel(QLineEdit* edit) {
  auto* label = named(new QLabel, "newPasswordHintLabel");
  label->setWordWrap(true);
  QPalette warning = label->palette();
  warning.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(warning);
  // The label is the connection's context, so the connection ends with it and the lambda cannot
  // use a deleted label.
  QObject::connect(edit, &QLineEdit::textChanged, label, [label](const QString& text) {
    std::string typed = fromQ(text);
    const WipeOnExit wipeTyped(typed);
    label->setText(QCoreApplication::translate("tolvane::Messages", newPasswordLengthHint(typed)));
  });
  return label;
}

// The values stand in a fixed order by kind of widget, without names, so two snapshots compare
// place by place.
QStringList editableState(const QWidget& window) {
  QStringList state;
  for (const QLineEdit* edit : window.findChildren<QLineEdit*>())
    if (!edit->isReadOnly()) state << edit->text();
  for (const QPlainTextEdit* edit : window.findChildren<QPlainTextEdit*>())
    if (!edit->isReadOnly()) state << edit->toPlainText();
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
    if (button->isCheckable()) state << QString::number(button->isChecked());
  // An editable combo box is skipped here, since its inner line edit was read by the first loop.
  for (const QComboBox* combo : window.findChildren<QComboBox*>())
    if (!combo->isEditable()) state << QString::number(combo->currentIndex());
  for (const QAbstractSpinBox* spin : window.findChildren<QAbstractSpinBox*>()) state << spin->text();
  for (const QListWidget* list : window.findChildren<QListWidget*>()) {
    for (int i = 0; i < list->count(); ++i) state << QString::number(list->item(i)->checkState());
  }
  return state;
}

bool mayDiscardChanges(const QWidget& window, const QStringList& before) {
  if (editableState(window) == before) return true;
  return ui().askYesNo(fromQ(window.windowTitle()), fromQ(QWidget::tr("Discard your changes?")));
}

// "Tom & Ann" becomes "Tom && Ann", which Qt draws with a single "&".
QString withoutMnemonics(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return escaped;
}

// "194,300" gives 194 and 300, and so does "194,,300", as empty parts are skipped. "194,x" gives
// an empty list, never the half that could be read.
std::vector<int> numbersFromSettings(const std::string& text) {
  std::vector<int> numbers;
  for (const QString& part : QString::fromStdString(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int number = part.toInt(&ok);
    if (!ok) return {};
    numbers.push_back(number);
  }
  return numbers;
}

}  // namespace tolvane
