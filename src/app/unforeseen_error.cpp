/*
 * Runs a handler and turns a std::exception leaving it into a question: Yes carries on, No asks
 * the event loop to end with code 1.
 */
#include "app/unforeseen_error.h"

#include <QCoreApplication>
#include <exception>
#include <string>

#include "common/user_interface.h"

namespace tolvane {

void RunHandler(const std::function<void()>& handler) {
  std::string text;
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    text = e.what();
  }
  text += "\n\nGo back to Tolvane? (No ends the program.)";
  if (!Ui().AskYesNo("Tolvane", text)) QCoreApplication::exit(1);
}

}  // namespace tolvane
