/*
 * Sends the chosen recipients of a recorded send through an email or an SMS sender and turns the
 * results into an exit code. The account is checked first, so one that cannot be used throws
 * before a journal or a sender exists. Both branches then take the same path: jobs are built for
 * the positions, the sender is created inside the start callback given to runBulkSend, and its
 * records and stop reason are read once runBulkSend has returned.
 */
#include "cli/recorded_send_run.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli/bulk_send_run.h"
#include "cli/exit_codes.h"
#include "messaging/accounts.h"
#include "messaging/recorded_jobs.h"

namespace tolvane::cli {

using messaging::RecordedSend;
using messaging::SendKind;

void checkAccountFor(const Session& session, SendKind kind) {
  const Settings& settings = session.settings();
  if (kind == SendKind::Email) {
    if (const auto problem = messaging::accountSecurityProblem(messaging::smtpAccountFrom(settings)))
      throw CommandFailure(*problem);
    return;
  }
  if (settings.smsSenderTelephone.empty()) {
    throw CommandFailure("No sender telephone is set; set it with: tolvane-cli settings sms-sender NUMBER");
  }
}

int runRecordedSend(CommandContext& context, const RecordedSend& send, const std::vector<std::size_t>& positions) {
  Session& session = context.session;
  const Settings& settings = session.settings();
  checkAccountFor(session, send.kind);
  auto journal = std::make_shared<messaging::SendJournal>(session.databasePath(), session.databaseKey());
  std::vector<messaging::JobRecord> records;
  std::string stopReason;
  bool aborted = false;
  if (send.kind == SendKind::Email) {
    messaging::RecordedEmailJobs jobs = messaging::emailJobsOf(send, positions);
    // Declared outside the callbacks because the start callback creates it, the stop callback uses
    // it, and its records are read after runBulkSend; all three need the same object.
    std::unique_ptr<messaging::EmailSend> bulk;
    aborted = runBulkSend(
        [&](messaging::SendCallbacks callbacks) {
          bulk = std::make_unique<messaging::EmailSend>(session.workerCensus(), std::move(callbacks));
          bulk->setPace(settings.messagesPerMinute);
          // The journal gets the same positions the jobs were built from: with {2, 5}, recipients
          // 2 and 5 are both mailed and marked.
          bulk->setJournal(messaging::journalOf(journal, send.id, positions, send.oneToAll));
          // The jobs are moved out here, so this callback can serve one start only.
          return bulk->start(messaging::smtpAccountFrom(settings), std::move(jobs.content), std::move(jobs.addresses),
                             settings.maxThreads, std::move(jobs.personal));
        },
        [&bulk] { bulk->requestStop(); });
    records = bulk->recipientRecords();
    stopReason = bulk->stopReason();
  } else {
    messaging::RecordedSmsJobs jobs = messaging::smsJobsOf(send, positions);
    std::unique_ptr<messaging::SmsSend> bulk;
    aborted = runBulkSend(
        [&](messaging::SendCallbacks callbacks) {
          bulk = std::make_unique<messaging::SmsSend>(session.workerCensus(), std::move(callbacks));
          bulk->setPace(settings.messagesPerMinute);
          // The last argument is the one-to-all flag, which has no SMS form: each number gets its
          // own parts.
          bulk->setJournal(messaging::journalOf(journal, send.id, positions, false));
          return bulk->startPerNumber(messaging::smsAccountFrom(settings), std::move(jobs.numbers),
                                      std::move(jobs.parts), settings.maxThreads);
        },
        [&bulk] { bulk->requestStop(); });
    records = bulk->recipientRecords();
    stopReason = bulk->stopReason();
  }
  const int code =
      summariseSend(send.kind == SendKind::Email ? messaging::WorkerKind::Email : messaging::WorkerKind::Sms, records,
                    aborted, stopReason);
  // The hint follows every code but kExitDone, as the send can still be picked up by its id.
  if (code != kExitDone) {
    std::fprintf(stderr, "tolvane-cli: Send %d is recorded; send to the recipients left with: tolvane-cli resume %d\n",
                 static_cast<int>(send.id), static_cast<int>(send.id));
  }
  return code;
}

}  // namespace tolvane::cli
