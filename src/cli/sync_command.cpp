/*
 * Syncs the local contact store with the CardDAV account of the settings, or lists the address
 * books on its server. A sync reads a snapshot of the store, hands it with a SyncRequest to
 * syncWithServer, writes each batch that comes back through applyBatch, and applies the outcome's
 * changes at the end. The number of writes in those batches decides how a failure is worded,
 * because they stay in the store. Progress and unsure pairs go to standard error, the summary to
 * the command's output.
 */
#include <QLocale>
#include <iostream>

#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "sync/address_book_sync.h"

namespace tolvane::cli {
namespace {

// Without the option the choice is Ask. The comparison is exact, so "Merge" or an empty value is a
// UsageError; checkArguments calls this for that error alone, execute for the value.
UnsurePairs unsureChoice(const QCommandLineParser& arguments) {
  if (!arguments.isSet(QStringLiteral("unsure"))) return UnsurePairs::Ask;
  const QString value = arguments.value(QStringLiteral("unsure"));
  if (value == QStringLiteral("merge")) return UnsurePairs::Merge;
  if (value == QStringLiteral("separate")) return UnsurePairs::KeepApart;
  throw UsageError("--unsure takes merge or separate");
}

// "1,500".
std::string countText(std::size_t count) {
  // The locale is fixed so that the grouping does not change with the user's system settings.
  return QLocale(QLocale::English).toString(static_cast<qulonglong>(count)).toStdString();
}

class SyncCommand final : public Command {
public:
  const char* name() const override { return "sync"; }
  const char* summary() const override {
    return "Sync the contacts both ways with the address book on the CardDAV server of the settings.";
  }
  void describe(QCommandLineParser& parser) const override {
    parser.addOption({QStringLiteral("unsure"),
                      QStringLiteral("At the first sync, what to do with a contact here and a card on the server "
                                     "that may be the same person: merge or separate. Without it, they are listed "
                                     "and nothing is changed."),
                      QStringLiteral("choice")});
    parser.addOption({QStringLiteral("list-address-books"),
                      QStringLiteral("List the address books on the server instead of syncing.")});
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 0, 0, "");
    (void)unsureChoice(arguments);
  }
  int execute(CommandContext& context) override {
    std::optional<CardDavAccount> account = carddavAccount(context.session.settings());
    if (!account) throw CommandFailure("No address book server is set: tolvane-cli settings carddav-url ADDRESS");
    // Declared outside the try block because the catch below reads it too. It counts the writes of
    // applied batches only, not those of the final outcome.
    std::size_t kept = 0;
    try {
      if (context.arguments.isSet(QStringLiteral("list-address-books"))) {
        CardDavClient client(*account);
        for (const AddressBookInfo& book : client.discoverAddressBooks()) {
          context.out << book.path << "\t" << book.displayName << "\n";
        }
        return kExitDone;
      }
      SyncRequest request;
      // The listing branch has returned by now and nothing below reads the account, so it can be
      // moved out.
      request.account = std::move(*account);
      request.unsurePairs = unsureChoice(context.arguments);
      ContactStore& store = context.session.store();
      // Read before the sync starts, as the batches change the store while syncWithServer runs.
      const LocalSnapshot snapshot = readLocalSnapshot(store);
      request.applyBatch = [&](LocalChanges&& batch) {
        applyLocalChanges(store, batch);
        // Added after the store has taken the batch, so a batch whose writing throws is not
        // counted.
        kept += batch.writes.size();
      };
      // On standard error, so that standard output holds the summary alone.
      request.progress = [](const SyncProgress& progress) {
        // Other phases print nothing, and neither does a report with nothing done yet, which would
        // read "0 of 1,500 received".
        if (progress.phase == SyncPhase::Receiving && progress.done > 0) {
          std::cerr << countText(progress.done) << " of " << countText(progress.total) << " received" << std::endl;
        }
      };
      const ServerOutcome outcome = syncWithServer(snapshot, request);
      applyLocalChanges(store, outcome.changes);
      const SyncSummary& summary = outcome.summary;
      // Unsure pairs end the command as a failure only when --unsure was not given; with merge or
      // separate the summary is printed as usual.
      if (request.unsurePairs == UnsurePairs::Ask && !summary.unsure.empty()) {
        for (const UnsurePair& pair : summary.unsure) {
          std::cerr << "contact " << pair.contactId << " (" << pair.localName << ") and " << pair.href << " ("
                    << pair.serverName << ") may be the same person\n";
        }
        if (kept == 0) throw CommandFailure("Nothing was synced: run again with --unsure merge or --unsure separate");
        throw CommandFailure("Only the " + countText(kept) +
                             " new contacts that may be no one here were received: run again with --unsure merge "
                             "or --unsure separate");
      }
      context.out << syncSummaryText(summary) << "\n";
      return kExitDone;
    } catch (const SyncError& error) {
      // With a count of zero no batch has reached the store before the error.
      if (kept == 0)
        throw CommandFailure(std::string("Sync failed, the contacts here are as they were: ") + error.what());
      throw CommandFailure("Sync failed; the " + countText(kept) +
                           " contacts received before are kept, and the next sync goes on from there: " + error.what());
    }
  }
};

}  // namespace

std::unique_ptr<Command> makeSyncCommand() { return std::make_unique<SyncCommand>(); }

}  // namespace tolvane::cli
