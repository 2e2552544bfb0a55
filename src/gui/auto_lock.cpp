/*
 * Turns desktop signals and a lack of input into one signal, lockWanted. The D-Bus slots pass
 * through lockOnEvent, which checks the setting for them, while the idle timer emits lockWanted
 * directly and depends only on its own number of minutes. An event filter on the application
 * restarts that timer at each input event. The settings are held by reference and read when
 * needed, so they must outlive this object, and the application object must exist before it is
 * made.
 */
#include "gui/auto_lock.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QEvent>
#include <QString>
#include <cstdlib>

namespace tolvane {
namespace {

// The login manager's object path of a session id: every byte other than a
// letter or digit, and a digit in first place, written as _ and two hex digits.
QString sessionObjectPath(const char* sessionId) {
  // The id "c2" stays as it is, "3" becomes "_33" and "1a-2" becomes "_31a_2d2".
  QString path = QStringLiteral("/org/freedesktop/login1/session/");
  const QByteArray id(sessionId);
  for (qsizetype i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (letter || (digit && i > 0)) {
      path += QLatin1Char(c);
    } else {
      // The cast to unsigned char keeps bytes above 127 positive, so 0xC3 is written "_c3".
      path += QStringLiteral("_%1").arg(static_cast<int>(static_cast<unsigned char>(c)), 2, 16, QLatin1Char('0'));
    }
  }
  return path;
}

// Paint, timer and other events must not count, or a program left alone would keep putting off its
// own lock.
bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      return true;
    default:
      return false;
  }
}

}  // namespace

AutoLock::AutoLock(const Settings& settings, const QDBusConnection& sessionBus, const QDBusConnection& systemBus,
                   std::chrono::milliseconds minute, QObject* parent)
    : QObject(parent), m_settings(settings), m_sessionBus(sessionBus), m_systemBus(systemBus), m_minute(minute) {
  // Any sender counts: a signal that locks the program can do no harm.
  if (m_sessionBus.isConnected()) {
    const bool onPath = m_sessionBus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                             QStringLiteral("org.freedesktop.ScreenSaver"),
                                             QStringLiteral("ActiveChanged"), this, SLOT(screenSaverChanged(bool)));
    // Some desktops send it from /ScreenSaver.
    const bool onShortPath =
        m_sessionBus.connect(QString(), QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                             QStringLiteral("ActiveChanged"), this, SLOT(screenSaverChanged(bool)));
    // One failed subscription is enough for listeningOnSessionBus() to answer false, though the
    // other may still deliver signals.
    m_onSessionBus = onPath && onShortPath;
  }
  // An empty id counts as unknown; otherwise the path would end at "session/" and match no
  // session.
  if (const char* sessionId = std::getenv("XDG_SESSION_ID"); sessionId != nullptr && *sessionId != '\0')
    m_sessionPath = sessionObjectPath(sessionId);
  if (m_systemBus.isConnected()) {
    const bool sleep = m_systemBus.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    // An empty path subscribes to the signal from any path. The slot takes the whole message so
    // that it can compare the path.
    const bool lock = m_systemBus.connect(QString(), m_sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                                          QStringLiteral("Lock"), this, SLOT(sessionLocked(QDBusMessage)));
    m_onSystemBus = sleep && lock;
  }
  // Fires once for each idle period, then waits for the next input or a call of restartIdleTime.
  m_idleTimer.setSingleShot(true);
  connect(&m_idleTimer, &QTimer::timeout, this, &AutoLock::lockWanted);
  QCoreApplication::instance()->installEventFilter(this);
  restartIdleTime();
}

AutoLock::~AutoLock() {
  // The application object may already be gone when this one is destroyed.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

void AutoLock::restartIdleTime() {
  // Zero or less turns the idle lock off and also ends a period already running.
  if (m_settings.lockAfterMinutes <= 0) {
    m_idleTimer.stop();
    return;
  }
  // With 5 minutes set, a real minute gives 300,000 ms and a test minute of 10 ms gives 50 ms.
  m_idleTimer.start(m_minute * m_settings.lockAfterMinutes);
}

bool AutoLock::eventFilter(QObject* watched, QEvent* event) {
  if (isUserInput(event->type())) restartIdleTime();
  // The base class filters nothing out, so the input still reaches its window.
  return QObject::eventFilter(watched, event);
}

void AutoLock::lockOnEvent() {
  if (m_settings.lockOnScreenLock) emit lockWanted();
}

void AutoLock::screenSaverChanged(bool active) {
  // The same signal comes with false when the screen saver ends, which is no reason to lock.
  if (active) lockOnEvent();
}

void AutoLock::prepareForSleep(bool sleeping) {
  // False arrives after waking up.
  if (sleeping) lockOnEvent();
}

void AutoLock::sessionLocked(const QDBusMessage& message) {
  if (m_sessionPath.isEmpty() || message.path() == m_sessionPath) lockOnEvent();
}

}  // namespace tolvane
