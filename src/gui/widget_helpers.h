#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QWidget;

namespace tolvane {

// Gives `widget` its object name, by which tests find it, and returns it.
template <typename T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Centres the window on the desktop it appears on (the primary one when it
// has none yet), first made no larger than the desktop's free area (at a
// large scale or font its first size may not fit), so that its buttons can
// be reached.
void centreOnDesktop(QWidget& window);

// The user's text for a label, button or group title, whose "&" would
// otherwise mark the next letter as a shortcut key and vanish.
QString withoutMnemonics(const QString& text);

// A label that tells, while a new program password is typed into `edit`, why
// it would be refused for its length (the rule of common/password_rules).
QLabel* makeNewPasswordHintLabel(QLineEdit* edit);

// What the user can change in `window`: the texts of its line and text edits,
// the states of its check boxes, radio buttons and checkable list entries,
// and the choices of its combo and spin boxes. Two snapshots differ when the
// user changed something in between.
QStringList editableState(const QWidget& window);

// Asks "Discard your changes?" when `window`'s editable state differs from
// `before`; true when there is nothing to lose or the user agrees.
bool mayDiscardChanges(const QWidget& window, const QStringList& before);

// Whole numbers as the settings keep a layout ("194,300"); empty when any
// part is not one.
std::vector<int> numbersFromSettings(const std::string& text);

}  // namespace tolvane
