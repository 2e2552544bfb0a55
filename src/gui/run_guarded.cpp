#include "gui/run_guarded.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <exception>
#include <string>

#include "common/user_interface.h"
#include "gui/qt_ui.h"
#include "store/database.h"

namespace tolvane {

void runGuarded(const std::function<void()>& handler) {
  std::string text;
  try {
    handler();
    return;
  } catch (const NotConnectedError& e) {
    // Foreseen: the store closed under a window. Told, and the program goes on.
    ui().showMessage(MessageKind::Plain, e.what());
    return;
  } catch (const std::exception& e) {
    text = e.what();
  }
  text = fromQ(QCoreApplication::translate("tolvane::Messages", text.c_str()) +
               QCoreApplication::translate("tolvane::runGuarded", "\n\nGo back to Tolvane? (No ends the program.)"));
  if (ui().askYesNo("Tolvane", text)) return;
  // Queued: an error at the main window's first show comes before the event
  // loop runs, and an exit asked for outside a running loop is forgotten.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

}  // namespace tolvane
