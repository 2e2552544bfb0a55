#pragma once

#include <QApplication>
#include <QDialog>

namespace tolvane {

// Who asks for a lock: the user (the lock buttons), or the program by itself
// (the screen locked, the computer going to sleep, time without use).
enum class LockTrigger { ByHand, Automatic };

// What a window that holds work in progress answers to a lock: lock now, not
// at all (the user chose to keep working), or once its work has ended, when
// it says so itself.
enum class LockReadiness { Ready, Refused, Later };

// Closes every modal window, the innermost first, as Cancel would but without
// asking to discard changes: what one was editing is dropped, nothing is saved
// half-way. A lock runs this before it empties the lists, so that no window is
// left showing contact data over the locked one.
inline void rejectModalWindows() {
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->done(QDialog::Rejected);
    else
      modal->close();
    if (QApplication::activeModalWidget() == modal) return;  // it refused to close
  }
}

}  // namespace tolvane
