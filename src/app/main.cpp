// The program: one session and the windows that show it, all created here at
// start-up and living until the main window closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "build_settings.h"
#include "common/process_safety.h"
#include "csv/csv_exchange.h"
#include "gui/about_dialog.h"
#include "gui/auto_lock.h"
#include "gui/category_dialog.h"
#include "gui/contact_dialog.h"
#include "gui/export_dialog.h"
#include "gui/file_opening.h"
#include "gui/first_password_dialog.h"
#include "gui/icons.h"
#include "gui/import_preview_dialog.h"
#include "gui/main_window.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/send_message_window.h"
#include "gui/settings_dialog.h"
#include "gui/show_requests.h"
#include "gui/translations.h"
#include "session/data_folder.h"
#include "session/data_folder_lock.h"
#include "session/session.h"

namespace {

struct CommandLine {
  QCommandLineParser parser;
  // Not addHelpOption(): its --help-all would list the window system's
  // options, which are only known once a display has been reached; the
  // version option is the program's own for the same look.
  QCommandLineOption helpOption{{QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Print these options and exit.")};
  QCommandLineOption versionOption{{QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Print the version and exit.")};
  QCommandLineOption dataDirOption{QStringLiteral("data-dir"),
                                   QStringLiteral("Keep data.db and settings.bin in <folder> instead of "
                                                  "$XDG_DATA_HOME/tolvane (~/.local/share/tolvane)."),
                                   QStringLiteral("folder")};

  CommandLine() {
    parser.setApplicationDescription(QStringLiteral("Tolvane, the secure contact organizer."));
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    parser.addOption(dataDirOption);
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A CSV or vCard file to import, shown in the import preview "
                                                "once the program is unlocked."),
                                 QStringLiteral("[file]"));
  }
};

// --help and --version are answered before the application object exists, so
// that they need no display and touch nothing. The window system's own
// options are not known yet and are left for the second reading.
std::optional<int> answerInformationOptions(CommandLine& commandLine, int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  commandLine.parser.parse(arguments);
  if (commandLine.parser.isSet(commandLine.helpOption)) {
    // Without an application object the parser does not know the program's name.
    std::fputs(qPrintable(commandLine.parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                                QStringLiteral("tolvane"))),
               stdout);
    return 0;
  }
  if (commandLine.parser.isSet(commandLine.versionOption)) {
    std::printf("tolvane %s\n", qPrintable(QCoreApplication::applicationVersion()));
    return 0;
  }
  return std::nullopt;
}

// The settings file an installation starts from lies in the data folder of
// the installation prefix, found from where the program itself lies.
std::filesystem::path installedDefaultSettings() {
  return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / TOLVANE_BIN_TO_DATADIR /
         "tolvane" / tolvane::kSettingsFileName;
}

std::filesystem::path chosenDataFolder(const CommandLine& commandLine) {
  if (!commandLine.parser.isSet(commandLine.dataDirOption)) return tolvane::defaultDataFolder();
  const QString folder = commandLine.parser.value(commandLine.dataDirOption);
  if (folder.isEmpty()) throw tolvane::DataFolderError("--data-dir needs a folder name");
  return std::filesystem::path(QDir(folder).absolutePath().toStdString());
}

// Read again once the application object has taken out the window system's
// own options. False, after saying why, for an unknown option or more than
// the one contacts file the program takes.
bool acceptArguments(CommandLine& commandLine) {
  QCommandLineParser& parser = commandLine.parser;
  QString error;
  if (!parser.parse(QApplication::arguments())) {
    error = parser.errorText();
  } else if (parser.positionalArguments().size() > 1) {
    error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().at(1));
  }
  if (error.isEmpty()) return true;
  std::fprintf(stderr, "tolvane: %s\nTry tolvane --help.\n", qPrintable(error));
  return false;
}

constexpr int kExitFolderInUse = 4;

// The data folder, locked for this run and ready for a session; nothing, after
// the user has been told which folder cannot be used and why, and `exitCode`
// set. The lock is taken before any file of the folder is touched.
// `isNew` tells whether the folder had no settings file before.
std::optional<std::filesystem::path> readyDataFolder(const CommandLine& commandLine, tolvane::DataFolderLock& lock,
                                                     int& exitCode, bool& isNew) {
  exitCode = 1;
  try {
    std::filesystem::path folder = chosenDataFolder(commandLine);
    tolvane::makeDataFolder(folder);
    const tolvane::FolderLockResult locked = lock.acquire(folder);
    if (locked == tolvane::FolderLockResult::InUse) {
      const std::string running = tolvane::alreadyRunningMessage(folder);
      std::fprintf(stderr, "tolvane: %s\n", running.c_str());
      tolvane::ui().showMessage(tolvane::MessageKind::Information, running);
      tolvane::ShowRequests::askRunningToShow(folder);
      exitCode = kExitFolderInUse;
      return std::nullopt;
    }
    if (locked == tolvane::FolderLockResult::Failed) throw tolvane::DataFolderError(lock.failureText());
    std::error_code ignored;
    isNew = !std::filesystem::exists(folder / tolvane::kSettingsFileName, ignored);
    tolvane::prepareDataFolder(folder, installedDefaultSettings());
    return folder;
  } catch (const tolvane::DataFolderError& unusable) {
    std::fprintf(stderr, "tolvane: %s\n", unusable.what());
    // Started from the desktop, nobody reads the terminal.
    tolvane::ui().showMessage(tolvane::MessageKind::Error, unusable.what());
    return std::nullopt;
  }
}

// Brings the window the user works in to the front, un-minimised, without
// showing it again (a show of the main window unlocks it anew).
void bringToFront(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.raise();
  window.activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
  tolvane::turnOffCoreDumps();

  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QApplication::setApplicationVersion(
      QString::fromUtf8(tolvane::build::Version.data(), static_cast<qsizetype>(tolvane::build::Version.size())));
  CommandLine commandLine;
  if (const auto exitCode = answerInformationOptions(commandLine, argc, argv)) return *exitCode;

  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(
      QString::fromUtf8(tolvane::build::AppId.data(), static_cast<qsizetype>(tolvane::build::AppId.size())));
  QApplication::setWindowIcon(tolvane::windowIcon());
  tolvane::installTranslations(
      app, QCoreApplication::applicationDirPath() + QStringLiteral("/" TOLVANE_BIN_TO_DATADIR "/tolvane/translations"));
  // QApplication has just set the C library's locale from the environment.
  tolvane::useUserNumbersInWindows();

  tolvane::QtUi ui;
  tolvane::setUi(&ui);

  if (!acceptArguments(commandLine)) {
    tolvane::setUi(nullptr);
    return 2;
  }
  tolvane::DataFolderLock folderLock;
  int refusedExitCode = 0;
  bool newDataFolder = false;
  const auto dataFolder = readyDataFolder(commandLine, folderLock, refusedExitCode, newDataFolder);
  if (!dataFolder) {
    tolvane::setUi(nullptr);
    return refusedExitCode;
  }
  tolvane::Session session(*dataFolder);

  // Created in this order: the main window, then the contact details, category
  // name, export options, send-message, settings and about windows, each linked
  // to the main window once it exists.
  tolvane::MainWindow mainWindow(session);
  tolvane::ContactDialog contactDialog(session.store(), &mainWindow);
  tolvane::CategoryDialog categoryDialog(session.store(), &mainWindow);
  tolvane::ExportDialog exportDialog(session, &mainWindow);
  tolvane::SendMessageWindow sendMessageWindow(session);
  tolvane::SettingsDialog settingsDialog(session, &mainWindow);
  tolvane::AboutDialog aboutDialog(&mainWindow);

  QObject::connect(&contactDialog, &tolvane::ContactDialog::saved, &mainWindow, &tolvane::MainWindow::refillContacts);
  QObject::connect(&categoryDialog, &tolvane::CategoryDialog::saved, &mainWindow,
                   &tolvane::MainWindow::refillCategories);

  tolvane::MainWindow::Links links;
  links.showContactDialog = [&](tolvane::EditMode mode, std::int32_t contactId) {
    contactDialog.edit(mode, contactId, mainWindow.categoryNames(), mainWindow.selectedCategoryName());
  };
  links.showCategoryDialog = [&](tolvane::EditMode mode, const std::string& categoryName) {
    categoryDialog.edit(mode, categoryName);
  };
  const auto importFile = [&session, &mainWindow](const std::string& fileName) {
    tolvane::ImportPreviewDialog preview(session.store(), &mainWindow);
    (void)preview.run(fileName);
  };
  links.importCsv = importFile;
  links.showExportDialog = [&] {
    exportDialog.setSources(mainWindow.categoryNames(), mainWindow.checkedContactIds());
    exportDialog.exec();
  };
  const auto showSendMessage = [&] {
    mainWindow.hide();
    sendMessageWindow.fillLists(mainWindow.checkedContactIds());
    sendMessageWindow.show();
  };
  links.showSendMessage = showSendMessage;
  // The window as its button shows it, then the record of the send.
  links.resumeSend = [&, showSendMessage](std::int32_t sendId) {
    showSendMessage();
    sendMessageWindow.showRecordedSends(sendId);
  };
  QObject::connect(&sendMessageWindow, &tolvane::SendMessageWindow::closed, &mainWindow, [&mainWindow] {
    mainWindow.markReturnFromSendMessage();
    mainWindow.show();
  });
  tolvane::linkLocking(mainWindow, sendMessageWindow);
  tolvane::AutoLock autoLock(session.settings(), QDBusConnection::sessionBus(), QDBusConnection::systemBus());
  QObject::connect(&autoLock, &tolvane::AutoLock::lockWanted, &mainWindow, [&mainWindow] {
    tolvane::runGuarded([&] { mainWindow.requestLock(tolvane::LockTrigger::Automatic); });
  });
  links.showSettings = [&settingsDialog] { settingsDialog.exec(); };
  links.showAbout = [&aboutDialog] { aboutDialog.exec(); };
  mainWindow.setLinks(std::move(links));

  tolvane::ShowRequests showRequests(*dataFolder);
  QObject::connect(&showRequests, &tolvane::ShowRequests::showRequested, &mainWindow, [&] {
    bringToFront(sendMessageWindow.isVisible() ? static_cast<QWidget&>(sendMessageWindow) : mainWindow);
  });
  if (!showRequests.listen()) std::fprintf(stderr, "tolvane: a second start cannot bring this window to the front\n");

  // Closing the main window ends the program even while another window is open.
  QObject::connect(&mainWindow, &tolvane::MainWindow::closed, &app, &QApplication::quit);
  // A new data folder: the user chooses the program password, or keeps the
  // default one for now, once the main window is up and unlocked.
  if (newDataFolder) {
    QObject::connect(
        &mainWindow, &tolvane::MainWindow::unlockFinished, &mainWindow,
        [&session, &mainWindow] {
          if (mainWindow.isLocked() || !mainWindow.defaultPasswordInForce()) return;
          tolvane::FirstPasswordDialog choice(session, &mainWindow);
          choice.exec();
          mainWindow.updateDefaultPasswordNotes();
        },
        Qt::SingleShotConnection);
  }
  // After the first password's choice, which the unlock also starts.
  tolvane::FileOpening fileOpening(mainWindow, importFile);
  if (!commandLine.parser.positionalArguments().isEmpty()) {
    fileOpening.open(QFileInfo(commandLine.parser.positionalArguments().constFirst()).absoluteFilePath().toStdString());
  }
  mainWindow.show();
  const int exitCode = QApplication::exec();
  // Also after the user chose to end the program at an unforeseen error.
  session.closeStore();
  tolvane::setUi(nullptr);
  return exitCode;
}
