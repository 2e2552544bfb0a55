#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>
#include <string>

#include "build_settings.h"
#include "session/session.h"
#include "settings/settings_store.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

namespace tolvane::test {

// A fresh working folder with a settings file sealed under `password` (the
// default one unless a test says otherwise), a Session on it and a recorder
// of messages: the ground the main window's parts stand on, without the window.
class SessionTest : public ::testing::Test {
protected:
  explicit SessionTest(const std::string& password = std::string(build::DefaultProgramPassword)) {
    SettingsFile::writeInitial(kSettingsFileName, password, kMinKeyCost);
    session = std::make_unique<Session>(m_dir.path(), kMinKeyCost);
  }

  // Loads the settings and opens the store, as an unlock does.
  void openStore() {
    session->loadSettings(session->programPassword());
    ASSERT_TRUE(session->openStore(StoreOpening::FirstShow));
  }

  // Runs queued calls until `done` holds or 30 s have passed.
  template <typename Condition>
  static bool waitUntil(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(1);
    }
    return done();
  }

  ScopedWorkingDirectory m_dir;
  RecordingUi m_ui;
  std::unique_ptr<Session> session;
};

}  // namespace tolvane::test
