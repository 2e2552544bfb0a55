// The program locking by itself: the screen saver, sleep and session signals
// sent on a private D-Bus bus, and the time without use.
#include "gui/auto_lock.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <functional>

#include "gui/main_window_fixture.h"

namespace tolvane::test {
namespace {

using namespace std::chrono_literals;

// A D-Bus bus of the test's own, in its working folder, ended with the test.
class PrivateBus {
public:
  // The daemon prints its address as the first line of its output, and that line becomes the
  // address of the bus. Its error output is kept apart so that a warning cannot be taken for the
  // address, and --nofork keeps it the direct child that the destructor ends. If it does not start
  // or print within 5 seconds each, the address stays empty.
  explicit PrivateBus(const std::filesystem::path& folder) {
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address=1"),
                           QStringLiteral("--address=unix:dir=") + QString::fromStdString(folder.string())});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000)) {
      m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
  }
  // Qt keeps connections by name for the whole process. Without these disconnects the next test's
  // connectToBus would get the old connection of that name, to a daemon already ended.
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const QString& address() const { return m_address; }
  // A name already connected gives the same connection again, so "listener" and "sender" are two
  // ends, and a signal between them passes through the daemon.
  QDBusConnection connection(const char* name) const {
    return QDBusConnection::connectToBus(m_address, QString::fromLatin1(name));
  }

private:
  QProcess m_daemon;
  QString m_address;
};

// The bus is a member and so is ready before the constructor's body starts the main window. Each
// test holds its AutoLock as a local, which goes before the bus and the window it is wired to.
class AutoLockTest : public MainWindowTest {
protected:
  AutoLockTest() {
    // Session 2 is this program's own. In login1's object paths the digit is escaped by its
    // hexadecimal code, so "2" appears as "_32" and "_33" is session 3.
    qputenv("XDG_SESSION_ID", "2");
    start();
  }
  ~AutoLockTest() override { qunsetenv("XDG_SESSION_ID"); }

  // An AutoLock listening on the private bus (as both buses), wired to the
  // main window as the program wires it.
  std::unique_ptr<AutoLock> listen(std::chrono::milliseconds minute = 1min) {
    // A shorter minute speeds up the idle time: with 100 ms, a setting of 3 minutes runs out after
    // 300 ms.
    auto autoLock =
        std::make_unique<AutoLock>(session->settings(), bus.connection("listener"), bus.connection("listener"), minute);
    QObject::connect(autoLock.get(), &AutoLock::lockWanted, form.get(),
                     [this] { form->requestLock(LockTrigger::Automatic); });
    return autoLock;
  }
  void unlock() {
    // A case that did not lock leaves the window open, and there is then no password to type.
    if (!form->isLocked()) return;
    typePassword("admin");
    click("activateButton");
    ASSERT_FALSE(form->isLocked());
  }
  // Events are processed here because bus signals and timers reach their receivers only through
  // the event loop. It serves both ways: true as soon as the condition holds, or false once the
  // whole time has passed without it, which shows that nothing happened.
  static bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > milliseconds) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    return true;
  }

  PrivateBus bus{m_dir.path()};
};

TEST_F(AutoLockTest, TheScreenSaverSleepAndASessionLockLockWhileTheSettingSaysSo) {
  ASSERT_FALSE(bus.address().isEmpty());
  struct Case {
    const char* name;
    const char* path;
    const char* interface;
    const char* member;
    QVariantList arguments;
    bool settingOn;
    bool locks;
  };
  const Case cases[] = {
      {"screen saver on",
       "/org/freedesktop/ScreenSaver",
       "org.freedesktop.ScreenSaver",
       "ActiveChanged",
       {true},
       true,
       true},
      {"screen saver on, short path",
       "/ScreenSaver",
       "org.freedesktop.ScreenSaver",
       "ActiveChanged",
       {true},
       true,
       true},
      {"screen saver off",
       "/org/freedesktop/ScreenSaver",
       "org.freedesktop.ScreenSaver",
       "ActiveChanged",
       {false},
       true,
       false},
      {"screen saver on, setting off",
       "/org/freedesktop/ScreenSaver",
       "org.freedesktop.ScreenSaver",
       "ActiveChanged",
       {true},
       false,
       false},
      {"going to sleep",
       "/org/freedesktop/login1",
       "org.freedesktop.login1.Manager",
       "PrepareForSleep",
       {true},
       true,
       true},
      {"waking up",
       "/org/freedesktop/login1",
       "org.freedesktop.login1.Manager",
       "PrepareForSleep",
       {false},
       true,
       false},
      {"this session locked",
       "/org/freedesktop/login1/session/_32",
       "org.freedesktop.login1.Session",
       "Lock",
       {},
       true,
       true},
      {"another session locked",
       "/org/freedesktop/login1/session/_33",
       "org.freedesktop.login1.Session",
       "Lock",
       {},
       true,
       false},
  };
  const std::unique_ptr<AutoLock> autoLock = listen();
  EXPECT_TRUE(autoLock->listeningOnSessionBus());
  EXPECT_TRUE(autoLock->listeningOnSystemBus());
  QDBusConnection sender = bus.connection("sender");
  ASSERT_TRUE(sender.isConnected());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlock();
    // The setting changes after the AutoLock was made, so the cases pass only if it is looked up
    // when the signal arrives.
    session->settings().lockOnScreenLock = c.settingOn;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(c.path), QString::fromLatin1(c.interface),
                                                     QString::fromLatin1(c.member));
    signal.setArguments(c.arguments);
    // True here means only that the message was sent; the wait below finds out what it did.
    ASSERT_TRUE(sender.send(signal));
    // A signal that locks arrives within milliseconds; one that does not is given a while.
    EXPECT_EQ(waitFor([this] { return form->isLocked(); }, c.locks ? 5000 : 300), c.locks);
    // A lock empties both lists, while an open window still has a row in at least one of them.
    EXPECT_EQ(rowCount(contactList()) == 0 && rowCount(categoryList()) == 0, c.locks);
  }
}

TEST_F(AutoLockTest, TimeWithoutUseLocksOnlyWhenSetAndInputPutsItOff) {
  const std::unique_ptr<AutoLock> autoLock = listen(100ms);
  // 0 turns the idle lock off: 400 ms would be four of the shortened minutes.
  session->settings().lockAfterMinutes = 0;
  autoLock->restartIdleTime();
  EXPECT_FALSE(waitFor([this] { return form->isLocked(); }, 400));

  session->settings().lockAfterMinutes = 3;
  autoLock->restartIdleTime();
  // Keys typed every 100 ms keep it open past its 300 ms.
  for (int i = 0; i < 5; ++i) {
    // Five rounds take about 500 ms, more than the 300 ms allowed, so the window stays open only
    // if each key starts the time anew.
    QTest::keyClick(find<QLineEdit>("searchEdit"), Qt::Key_A);
    EXPECT_FALSE(waitFor([this] { return form->isLocked(); }, 100));
  }
  // With no more keys the lock comes about 300 ms after the last one; 5 seconds leave room for a
  // slow machine.
  EXPECT_TRUE(waitFor([this] { return form->isLocked(); }, 5000));
}

TEST_F(AutoLockTest, WithoutABusNothingIsHeardAndNothingFails) {
  // Neither connection reaches a bus: nothing listens at the first one's path, and the second only
  // looks up a connection by name.
  const AutoLock autoLock(
      session->settings(),
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("absent")),
      QDBusConnection(QStringLiteral("absent")), 1min);
  EXPECT_FALSE(autoLock.listeningOnSessionBus());
  EXPECT_FALSE(autoLock.listeningOnSystemBus());
  QDBusConnection::disconnectFromBus(QStringLiteral("absent"));
}

}  // namespace
}  // namespace tolvane::test
