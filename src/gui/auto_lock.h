#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <string>

#include "settings/settings_store.h"

class QDBusMessage;

namespace tolvane {

// When the program locks by itself: the screen saver turned on, the computer
// about to sleep or the desktop session locked (each heard over D-Bus, while
// the setting asks for it), and a time without keyboard or mouse use in any
// of the program's windows (when the setting gives one). Where a bus or a
// service is absent nothing is heard and nothing happens.
class AutoLock final : public QObject {
  Q_OBJECT

public:
  // `sessionBus` carries the screen saver's signals, `systemBus` the login
  // manager's. `minute` is how long a minute of the setting lasts: a real
  // minute, shorter in tests.
  AutoLock(const Settings& settings, const QDBusConnection& sessionBus, const QDBusConnection& systemBus,
           std::chrono::milliseconds minute = std::chrono::minutes(1), QObject* parent = nullptr);
  ~AutoLock() override;

  // Whether the signals are listened to on both buses (false where a bus is absent).
  bool listeningOnSessionBus() const { return m_onSessionBus; }
  bool listeningOnSystemBus() const { return m_onSystemBus; }

  // Starts the time without use again, at the length the settings give now.
  void restartIdleTime();

signals:
  // The program should lock now (a lock that waits for work in progress is fine).
  void lockWanted();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
  void screenSaverChanged(bool active);
  void prepareForSleep(bool sleeping);
  void sessionLocked(const QDBusMessage& message);

private:
  void lockOnEvent();

  const Settings& m_settings;
  QDBusConnection m_sessionBus;
  QDBusConnection m_systemBus;
  std::chrono::milliseconds m_minute;
  // The object path of this desktop session at the login manager; empty when
  // unknown, and then a lock of any session counts.
  QString m_sessionPath;
  QTimer m_idleTimer;
  bool m_onSessionBus = false;
  bool m_onSystemBus = false;
};

}  // namespace tolvane
