#include "gui/address_book_sync_runner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "common/user_interface.h"
#include "gui/qt_ui.h"

namespace tolvane {

struct AddressBookSyncRunner::Run {
  std::atomic<bool> cancel{false};
  SyncRequest request;
  LocalSnapshot snapshot;
  ServerOutcome outcome;
  std::string error;
  bool failed = false;
};

QString syncProgressText(const SyncProgress& progress) {
  switch (progress.phase) {
    case SyncPhase::Listing:
      return QCoreApplication::translate("AddressBookSyncRunner", "Syncing: asking the server for changes…");
    case SyncPhase::Receiving:
      return QCoreApplication::translate("AddressBookSyncRunner", "Syncing: receiving %1 of %2…")
          .arg(progress.done)
          .arg(progress.total);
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

AddressBookSyncRunner::~AddressBookSyncRunner() { stop(); }

void AddressBookSyncRunner::start(UnsurePairs unsurePairs) {
  if (isRunning() || !m_session.store().isConnected()) return;
  std::optional<CardDavAccount> account = carddavAccount(m_session.settings());
  if (!account) return;
  auto run = std::make_shared<Run>();
  run->request.account = std::move(*account);
  run->request.unsurePairs = unsurePairs;
  run->request.cancel = &run->cancel;
  try {
    run->snapshot = readLocalSnapshot(m_session.store());
  } catch (const std::exception& error) {
    emit finished(tr("Sync failed: %1").arg(toQ(error.what())), false);
    return;
  }
  QPointer<AddressBookSyncRunner> self(this);
  run->request.progress = [this, self, run](const SyncProgress& progress) {
    const QString text = syncProgressText(progress);
    QMetaObject::invokeMethod(
        this,
        [self, run, text] {
          if (self && !run->cancel) emit self->progressed(text);
        },
        Qt::QueuedConnection);
  };
  m_run = run;
  emit progressed(syncProgressText({}));
  m_worker = std::thread([this, run] {
    try {
      run->outcome = syncWithServer(run->snapshot, run->request);
    } catch (const std::exception& error) {
      run->failed = true;
      run->error = error.what();
    }
    // Queued on this object: dropped if it is gone, never waited for here.
    QMetaObject::invokeMethod(
        this, [this, run] { finish(run); }, Qt::QueuedConnection);
  });
}

void AddressBookSyncRunner::stop() {
  if (m_run) m_run->cancel = true;
  if (m_worker.joinable()) m_worker.join();
  m_run.reset();
}

void AddressBookSyncRunner::finish(const std::shared_ptr<Run>& run) {
  if (m_worker.joinable()) m_worker.join();
  if (run != m_run || run->cancel) return;  // stopped by a lock or a close: nothing applied
  m_run.reset();
  if (run->failed) {
    emit finished(tr("Sync failed, the contacts here are as they were: %1").arg(toQ(run->error)), false);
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
    start(merge ? UnsurePairs::Merge : UnsurePairs::KeepApart);
    return;
  }
  try {
    applyLocalChanges(m_session.store(), run->outcome.changes);
  } catch (const std::exception& error) {
    emit finished(tr("Sync failed, the contacts here are as they were: %1").arg(toQ(error.what())), false);
    return;
  }
  QString text =
      summary.conflicts == 1
          ? tr("%1 received, %2 sent, 1 conflict").arg(summary.received).arg(summary.sent)
          : tr("%1 received, %2 sent, %3 conflicts").arg(summary.received).arg(summary.sent).arg(summary.conflicts);
  if (summary.conflicts > 0) {
    text += tr(" (the server's versions are in the category \"%1\")").arg(toQ(kConflictCategoryName));
  }
  emit finished(text, summary.received > 0 || summary.conflicts > 0);
}

}  // namespace tolvane
