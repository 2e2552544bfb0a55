#include <iostream>

#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "sync/address_book_sync.h"

namespace tolvane::cli {
namespace {

UnsurePairs unsureChoice(const QCommandLineParser& arguments) {
  if (!arguments.isSet(QStringLiteral("unsure"))) return UnsurePairs::Ask;
  const QString value = arguments.value(QStringLiteral("unsure"));
  if (value == QStringLiteral("merge")) return UnsurePairs::Merge;
  if (value == QStringLiteral("separate")) return UnsurePairs::KeepApart;
  throw UsageError("--unsure takes merge or separate");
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
    try {
      if (context.arguments.isSet(QStringLiteral("list-address-books"))) {
        CardDavClient client(*account);
        for (const AddressBookInfo& book : client.discoverAddressBooks()) {
          context.out << book.path << "\t" << book.displayName << "\n";
        }
        return kExitDone;
      }
      SyncRequest request;
      request.account = std::move(*account);
      request.unsurePairs = unsureChoice(context.arguments);
      const SyncSummary summary = syncAddressBook(context.session.store(), request);
      if (request.unsurePairs == UnsurePairs::Ask && !summary.unsure.empty()) {
        for (const UnsurePair& pair : summary.unsure) {
          std::cerr << "contact " << pair.contactId << " (" << pair.localName << ") and " << pair.href << " ("
                    << pair.serverName << ") may be the same person\n";
        }
        throw CommandFailure("Nothing was synced: run again with --unsure merge or --unsure separate");
      }
      context.out << syncSummaryText(summary) << "\n";
      return kExitDone;
    } catch (const SyncError& error) {
      throw CommandFailure(std::string("Sync failed, the contacts here are as they were: ") + error.what());
    }
  }
};

}  // namespace

std::unique_ptr<Command> makeSyncCommand() { return std::make_unique<SyncCommand>(); }

}  // namespace tolvane::cli
