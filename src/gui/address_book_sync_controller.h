#pragma once

#include <QObject>

#include "session/session.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace tolvane {

class AddressBookSyncRunner;

// The main window's address book sync: "Sync now", its status line, and a
// sync after every unlock and every N minutes, each off the window thread.
// A lock or a close ends a running sync at a safe point.
class AddressBookSyncController final : public QObject {
  Q_OBJECT

public:
  // The button and the status line are made as children of `parent`.
  AddressBookSyncController(Session& session, QWidget* parent);

  // The button and the status line side by side, for the window's layout.
  QHBoxLayout* makeRow() const;

  // After an unlock: syncs now and then every N minutes.
  void start();
  // At a lock or a close: no sync runs until the next start; a running one
  // stops, and the status line says what it kept.
  void stop();
  // The timer, after an unlock: nothing while stopped, running or without a server.
  void syncNow();
  // The button: syncNow, or, with no server set, says so and offers the
  // settings (settingsWanted).
  void syncByHand();
  // After the settings may have changed the minutes.
  void restartTimer();

signals:
  // A sync changed contacts here: the lists are to be filled again.
  void contactsChanged();
  // The user wants to set the address book server.
  void settingsWanted();

private:
  void showResult(const QString& text, bool changedContacts);

  Session& m_session;
  bool m_started = false;
  AddressBookSyncRunner* m_syncRunner = nullptr;
  QTimer* m_syncTimer = nullptr;
  QPushButton* m_syncButton = nullptr;
  QLabel* m_syncStatusLabel = nullptr;
};

}  // namespace tolvane
