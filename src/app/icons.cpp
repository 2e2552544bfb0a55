#include "app/icons.h"

#include <QApplication>

// The resources live in a static library, whose unreferenced objects the linker
// drops; registering them by name keeps them in.
static void RegisterResources() { Q_INIT_RESOURCE(tolvane); }

namespace tolvane {
namespace {

void EnsureResources() {
  static const bool registered = [] {
    RegisterResources();
    return true;
  }();
  (void)registered;
}

QIcon Resource(const char* path) {
  EnsureResources();
  return QIcon(QString::fromLatin1(path));
}

}  // namespace

QIcon ThemedIcon(const char* themeName, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(themeName), QApplication::style()->standardIcon(fallback));
}

QIcon ThemedIcon(const char* themeName, const char* resourcePath) {
  return QIcon::fromTheme(QString::fromLatin1(themeName), Resource(resourcePath));
}

QIcon WindowIcon() { return Resource(":/icons/tolvane.svg"); }

QIcon ImageListCategory(int index) {
  return Resource(index == kImageGeneralCategory ? ":/icons/category-general.svg" : ":/icons/category.svg");
}

}  // namespace tolvane
