#pragma once

#include <QGuiApplication>

namespace tolvane {

// The busy cursor for as long as it lives. A list of many contacts keeps the
// window thread busy for a while, during which the window cannot repaint; the
// cursor tells the user the program is working, not stuck. Work that ends at
// once never gets to show it: the cursor changes on screen only when it is
// flushed, which a short call finishes before.
class BusyCursor {
public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace tolvane
