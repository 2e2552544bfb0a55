#pragma once

#include <QString>

class QWidget;

namespace tolvane {

// Gives `widget` its object name, by which tests find it, and returns it.
template <typename T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Centres the window on the desktop it appears on (the primary one when it
// has none yet).
void centreOnDesktop(QWidget& window);

}  // namespace tolvane
