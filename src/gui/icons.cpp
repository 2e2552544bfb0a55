#include "gui/icons.h"

#include <QApplication>

// The resources live in a static library, whose unreferenced objects the linker
// drops; registering them by name keeps them in.
static void registerResources() { Q_INIT_RESOURCE(tolvane); }

namespace tolvane {
namespace {

void ensureResources() {
  static const bool registered = [] {
    registerResources();
    return true;
  }();
  (void)registered;
}

QIcon resource(const char* path) {
  ensureResources();
  return QIcon(QString::fromLatin1(path));
}

}  // namespace

QIcon themedIcon(const char* themeName, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(themeName), QApplication::style()->standardIcon(fallback));
}

QIcon themedIcon(const char* themeName, const char* resourcePath) {
  return QIcon::fromTheme(QString::fromLatin1(themeName), resource(resourcePath));
}

QIcon windowIcon() { return resource(":/icons/tolvane.svg"); }

QIcon categoryIcon(int index) {
  return resource(index == kImageGeneralCategory ? ":/icons/category-general.svg" : ":/icons/category.svg");
}

}  // namespace tolvane
