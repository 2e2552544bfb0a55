#pragma once

#include <QString>

class QCoreApplication;

namespace tolvane {

// Loads the program's translation for the user's language from `folder`
// (tolvane_fr.qm and so on), and Qt's own for its standard buttons and file
// dialogs, and installs them in `app`. English, the language of the sources,
// needs no file; a language without a file stays English. False when no
// translation of the program was found for the user's language.
bool installTranslations(QCoreApplication& app, const QString& folder);

}  // namespace tolvane
