/*
 * Sets up the window frame, labels and buttons of the editing dialogs alike; labels and buttons
 * come without a parent, so the layout they go into gives them one.
 */
#include "gui/editing_dialog.h"

#include <QLabel>
#include <QPushButton>

namespace tolvane::editing {

void setUpDialog(QDialog& dialog, const char* objectName, int clientWidth, int clientHeight) {
  dialog.setObjectName(QString::fromLatin1(objectName));
  // CustomizeWindowHint switches off the default title-bar parts, so each wanted one is named.
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont font = dialog.font();
  font.setPixelSize(11);
  dialog.setFont(font);
  dialog.setFixedSize(clientWidth, clientHeight);
}

QLabel* makeLabel(const QString& text, const char* name, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  return label;
}

QPushButton* makeButton(const QString& caption, const char* name, const QIcon& icon) {
  auto* button = new QPushButton(icon, caption);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(100, 30);
  // Set explicitly because a button inside a dialog is auto-default otherwise.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace tolvane::editing
