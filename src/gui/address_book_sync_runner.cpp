/*
 * Carries one sync from the local snapshot to the final result, with the server's part on a
 * background task. start() reads the contacts and makes a Run that both threads share; the worker
 * posts progress and batches back, and finish() applies the remaining changes or asks about unsure
 * pairs and starts again. m_run marks the run that counts: batches and results of another run are
 * ignored, which is how stop() drops what is still queued. m_kept adds up the applied batches
 * until a result is reported or the sync is stopped.
 */
#include "gui/address_book_sync_runner.h"

#include <QCoreApplication>
#include <QLocale>
#include <utility>

#include "common/user_interface.h"
#include "gui/qt_ui.h"

namespace tolvane {

struct AddressBookSyncRunner::Run {
  // Atomic because the window thread sets it while the worker may be reading it.
  std::atomic<bool> cancel{false};
  SyncRequest request;
  LocalSnapshot snapshot;
  ServerOutcome outcome;
  std::string error;
  bool failed = false;
  // Of the window thread: a batch could not be applied, which ended the sync.
  std::string applyError;
  bool applyFailed = false;
};

QString syncCountText(std::size_t count) {
  QLocale locale = QLocale::system();
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
  // Clears an option that would leave out the group separators, so that 1500 reads "1,500" in
  // English.
  locale.setNumberOptions({});
  return locale.toString(static_cast<qulonglong>(count));
}

QString syncProgressText(const SyncProgress& progress) {
  switch (progress.phase) {
    case SyncPhase::Listing:
      return QCoreApplication::translate("AddressBookSyncRunner", "Syncing: asking the server for changes…");
    case SyncPhase::Receiving:
      return QCoreApplication::translate("AddressBookSyncRunner", "Syncing: %1 of %2 received…")
          .arg(syncCountText(progress.done), syncCountText(progress.total));
    case SyncPhase::Sending:
      return QCoreApplication::translate("AddressBookSyncRunner", "Syncing: sending %1 of %2…")
          .arg(progress.done)
          .arg(progress.total);
    case SyncPhase::Saving:
      return QCoreApplication::translate("AddressBookSyncRunner", "Syncing: saving…");
  }
  return {};
}

AddressBookSyncRunner::AddressBookSyncRunner(Session& session, QObject* parent) : QObject(parent), m_session(session) {}

// The task's functions use this object, so the worker must have ended before the members go away.
AddressBookSyncRunner::~AddressBookSyncRunner() { stop(); }

void AddressBookSyncRunner::start(UnsurePairs unsurePairs) {
  if (isRunning() || !m_session.store().isConnected()) return;
  std::optional<CardDavAccount> account = carddavAccount(m_session.settings());
  if (!account) return;
  auto run = std::make_shared<Run>();
  run->request.account = std::move(*account);
  run->request.unsurePairs = unsurePairs;
  // Points into the same Run that holds the request, so the flag lives as long as the request
  // does.
  run->request.cancel = &run->cancel;
  try {
    // Read here, before the task starts, so that the worker gets a snapshot and does not touch the
    // store.
    run->snapshot = readLocalSnapshot(m_session.store());
  } catch (const std::exception& error) {
    emit finished(tr("Sync failed: %1").arg(toQ(error.what())), false);
    return;
  }
  // The request the run holds keeps no owning hold on the run.
  const std::weak_ptr<Run> weak = run;
  run->request.progress = [this, weak](const SyncProgress& progress) {
    m_task.post([this, weak, text = syncProgressText(progress)] {
      const std::shared_ptr<Run> current = weak.lock();
      if (current && !current->cancel) emit progressed(text);
    });
  };
  // The shared pointer lets the posted function be copied without copying the batch.
  run->request.applyBatch = [this, weak](LocalChanges&& batch) {
    m_task.post([this, weak, changes = std::make_shared<const LocalChanges>(std::move(batch))] {
      if (const std::shared_ptr<Run> current = weak.lock()) applyBatch(current, *changes);
    });
  };
  // Made current before the task starts, because applyBatch and finish turn away any other run.
  m_run = run;
  emit progressed(syncProgressText({}));
  // Both functions hold the run, so it outlives the reset of m_run in stop().
  m_task.run([run] { return syncWithServer(run->snapshot, run->request); },
             [this, run](Outcome<ServerOutcome> outcome) { finish(run, std::move(outcome)); });
}

int AddressBookSyncRunner::stop() {
  // Set before the wait, which would otherwise last until the whole sync is done.
  if (m_run) m_run->cancel = true;
  m_task.wait();
  // The batches still queued are dropped whole.
  m_run.reset();
  // Two batches of 200 writes applied before the stop give 400, and the next sync counts from 0
  // again.
  return std::exchange(m_kept, 0);
}

void AddressBookSyncRunner::applyBatch(const std::shared_ptr<Run>& run, const LocalChanges& batch) {
  // After one batch has failed, later ones that were already queued are skipped as well.
  if (run != m_run || run->applyFailed) return;
  try {
    applyLocalChanges(m_session.store(), batch);
    m_kept += static_cast<int>(batch.writes.size());
  } catch (const std::exception& error) {
    run->applyFailed = true;
    run->applyError = error.what();
    run->cancel = true;
  }
}

// Reads m_kept, so callers must build the text before they set the count back to 0.
QString AddressBookSyncRunner::failureText(const std::string& error) const {
  if (m_kept == 0) return tr("Sync failed, the contacts here are as they were: %1").arg(toQ(error));
  return tr("Sync failed; the %1 contacts received before are kept, and the next sync goes on from there: %2")
      .arg(syncCountText(static_cast<std::size_t>(m_kept)), toQ(error));
}

void AddressBookSyncRunner::finish(const std::shared_ptr<Run>& run, Outcome<ServerOutcome> outcome) {
  if (run != m_run) return;  // stopped by a lock or a close
  m_run.reset();
  try {
    run->outcome = std::move(outcome.value());
  } catch (const std::exception& error) {
    run->failed = true;
    run->error = error.what();
  }
  if (run->applyFailed || run->failed) {
    // A failed batch cancels the run, so an error from the worker may only be a consequence; the
    // batch's own error is shown first.
    const QString text = failureText(run->applyFailed ? run->applyError : run->error);
    emit finished(text, std::exchange(m_kept, 0) > 0);
    return;
  }
  const SyncSummary& summary = run->outcome.summary;
  if (run->request.unsurePairs == UnsurePairs::Ask && !summary.unsure.empty()) {
    QString pairs;
    for (const UnsurePair& pair : summary.unsure) {
      pairs += tr("• %1 here and %2 on the server\n").arg(toQ(pair.localName), toQ(pair.serverName));
    }
    const bool merge =
        ui().askYesNo(fromQ(tr("Address book sync")),
                      fromQ(tr("These contacts here may be the same people as contacts on the server:\n\n%1\n"
                               "Merge each pair into one contact? No keeps them apart, as two contacts on each side.")
                                .arg(pairs)));
    // This outcome's remaining changes are not applied: the new run takes a fresh snapshot, which
    // includes the batches already written. As it no longer runs with Ask, the question is not put
    // twice. m_kept stays, so the final result covers both runs.
    start(merge ? UnsurePairs::Merge : UnsurePairs::KeepApart);
    return;
  }
  try {
    applyLocalChanges(m_session.store(), run->outcome.changes);
  } catch (const std::exception& error) {
    const QString text = failureText(error.what());
    emit finished(text, std::exchange(m_kept, 0) > 0);
    return;
  }
  QString text =
      summary.conflicts == 1
          ? tr("%1 received, %2 sent, 1 conflict").arg(summary.received).arg(summary.sent)
          : tr("%1 received, %2 sent, %3 conflicts").arg(summary.received).arg(summary.sent).arg(summary.conflicts);
  if (summary.conflicts > 0) {
    text += tr(" (the server's versions are in the category \"%1\")").arg(toQ(kConflictCategoryName));
  }
  // Sending alone does not count as a change here: 0 received, 3 sent and no conflicts reports
  // false unless batches were kept.
  const bool kept = std::exchange(m_kept, 0) > 0;
  emit finished(text, kept || summary.received > 0 || summary.conflicts > 0);
}

}  // namespace tolvane
