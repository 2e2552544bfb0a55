#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "common/background_task.h"
#include "session/session.h"
#include "sync/address_book_sync.h"

namespace tolvane {

// Runs a sync of the address book off the window thread: the contacts are
// read and written on the window thread (each batch of new cards as it
// arrives, the rest at the end), and everything between (the server's side)
// on a worker, which hands its results back as queued calls on this object.
// stop() ends a running sync at its next request and drops what has not been
// applied yet: the batches applied stay, each whole.
class AddressBookSyncRunner : public QObject {
  Q_OBJECT

public:
  explicit AddressBookSyncRunner(Session& session, QObject* parent = nullptr);
  ~AddressBookSyncRunner() override;

  bool isRunning() const { return m_task.running(); }
  // Starts a sync unless one runs or no server is set.
  void start(UnsurePairs unsurePairs = UnsurePairs::Ask);
  // The number of contacts received and kept before the stop.
  int stop();

signals:
  void progressed(const QString& text);
  // The summary ("12 received, 3 sent, 1 conflict") or why it failed.
  void finished(const QString& text, bool changedContacts);

private:
  struct Run;
  void applyBatch(const std::shared_ptr<Run>& run, const LocalChanges& batch);
  void finish(const std::shared_ptr<Run>& run, Outcome<ServerOutcome> outcome);
  QString failureText(const std::string& error) const;

  Session& m_session;
  BackgroundTask m_task{this};
  std::shared_ptr<Run> m_run;
  // Contacts received in batches since the last result shown; a sync
  // started again after the question about unsure pairs adds to them.
  int m_kept = 0;
};

// The words of a sync's progress in the status area.
QString syncProgressText(const SyncProgress& progress);
// A count of cards with its thousands grouped as the user writes them ("1,500").
QString syncCountText(std::size_t count);

}  // namespace tolvane
