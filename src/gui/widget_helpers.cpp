#include "gui/widget_helpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tolvane {

void centreOnDesktop(QWidget& window) {
  QScreen* screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace tolvane
