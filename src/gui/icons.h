#pragma once

#include <QIcon>
#include <QStyle>

namespace tolvane {

// A freedesktop theme icon, or Qt's own standard icon where the desktop has no
// icon theme, so every button shows a picture on a plain desktop too.
QIcon themedIcon(const char* themeName, QStyle::StandardPixmap fallback);
// As above, with one of our own pictures as the fallback.
QIcon themedIcon(const char* themeName, const char* resourcePath);

// Our own pictures, compiled into the program.
QIcon windowIcon();

// The two pictures of the categories list: index 0 marks an ordinary category,
// index 1 the "General" category.
inline constexpr int kImageCategory = 0;
inline constexpr int kImageGeneralCategory = 1;
QIcon categoryIcon(int index);

}  // namespace tolvane
