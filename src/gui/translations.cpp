#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tolvane {

bool installTranslations(QCoreApplication& app, const QString& folder) {
  // The system's language, not QLocale's default, which the program sets to
  // the locale of the user's numbers.
  const QLocale language = QLocale::system();
  auto* qtTexts = new QTranslator(&app);
  if (qtTexts->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qtTexts);
  }
  auto* ownTexts = new QTranslator(&app);
  if (!ownTexts->load(language, QStringLiteral("tolvane"), QStringLiteral("_"), folder)) return false;
  QCoreApplication::installTranslator(ownTexts);
  return true;
}

}  // namespace tolvane
