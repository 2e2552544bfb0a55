#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

class QLabel;
class QPushButton;

// Pieces the two editing windows share.
namespace tolvane::editing {

// A small fixed-size window with a title bar offering the system menu,
// minimize and close, in the program's 11-pixel font.
void setUpDialog(QDialog& dialog, const char* objectName, int clientWidth, int clientHeight);

QLabel* makeLabel(const QString& text, const char* name, QWidget* buddy);

// A 100 x 30 button with an icon. Not a default button: Enter in a text field
// must not save by surprise.
QPushButton* makeButton(const QString& caption, const char* name, const QIcon& icon);

}  // namespace tolvane::editing
