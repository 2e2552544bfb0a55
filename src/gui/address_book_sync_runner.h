#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "session/session.h"
#include "sync/address_book_sync.h"

namespace tolvane {

// Runs a sync of the address book off the window thread: the contacts are
// read and, at the end, written on the window thread, and everything between
// (the server's side) on a worker, which hands its results back by queued
// calls on this object. stop() ends a running sync at its next request and
// drops its results, so the local side stays as it was.
class AddressBookSyncRunner : public QObject {
  Q_OBJECT

public:
  explicit AddressBookSyncRunner(Session& session, QObject* parent = nullptr);
  ~AddressBookSyncRunner() override;

  bool isRunning() const { return m_worker.joinable(); }
  // Starts a sync unless one runs or no server is set.
  void start(UnsurePairs unsurePairs = UnsurePairs::Ask);
  void stop();

signals:
  void progressed(const QString& text);
  // The summary ("12 received, 3 sent, 1 conflict") or why it failed.
  void finished(const QString& text, bool changedContacts);

private:
  struct Run;
  void finish(const std::shared_ptr<Run>& run);

  Session& m_session;
  std::thread m_worker;
  std::shared_ptr<Run> m_run;
};

// The words of a sync's progress in the status area.
QString syncProgressText(const SyncProgress& progress);

}  // namespace tolvane
