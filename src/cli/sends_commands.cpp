/*
 * Lists, shows and deletes recorded sends, and resumes one of them. Showing and resuming both read
 * the send through requireSend, so neither goes on with an id that is not in the store. Resuming
 * turns the stored recipient states into positions and hands them to runRecordedSend under the
 * existing id, so outcomes are added to the same record. Recipients whose outcome is unknown are
 * held back unless the user asks for them.
 */
#include <string>

#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/recorded_send_run.h"
#include "messaging/send_records.h"

namespace tolvane::cli {
namespace {

using messaging::RecipientState;
using messaging::RecordedSend;

// Shared by the list and the view of one send, so that both word their counts alike.
std::string countsLine(const messaging::SendCountsByState& counts) {
  return messaging::countsText(messaging::sendCountsOf(counts));
}

// What the list shows of a send: the subject of an email, the first line of an SMS.
std::string titleOf(messaging::SendKind kind, const std::string& subject, const std::string& text) {
  // For an SMS without a line break, find returns npos and substr keeps the whole text; "Hi\nBob"
  // gives "Hi".
  if (kind == messaging::SendKind::Email) return subject;
  return text.substr(0, text.find('\n'));
}

// Turns the empty optional for an id that is not recorded into a CommandFailure, so callers can
// use the result without a test.
RecordedSend requireSend(Session& session, std::int32_t id) {
  std::optional<RecordedSend> send = messaging::readSend(session.store().database(), id);
  if (!send) throw CommandFailure("No recorded send has the id " + std::to_string(id));
  return std::move(*send);
}

// A recipient left in "sending": the program stopped between handing its
// message over and hearing the answer.
const char* stateText(RecipientState state) {
  // Only the word shown differs; the state in the store stays Sending.
  return state == RecipientState::Sending ? "unknown" : messaging::recipientStateName(state);
}

class SendsCommand final : public Command {
public:
  const char* name() const override { return "sends"; }
  const char* summary() const override { return "List the recorded sends, show the recipients of one, or delete one."; }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("Show this send's recipients."),
                                 QStringLiteral("[ID]"));
    parser.addOption(
        {QStringLiteral("delete"), QStringLiteral("Delete the record of this send."), QStringLiteral("ID")});
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 0, 1, "send ID");
    // The parsed id is dropped: the call is there so that a malformed one is refused before
    // execute runs.
    if (!positionals(arguments).empty()) (void)parseId(positionals(arguments).front());
    if (arguments.isSet(QStringLiteral("delete"))) {
      // --delete carries its own id as the option's value, so a positional ID beside it would name
      // a second send.
      if (!positionals(arguments).empty()) throw UsageError("Give a send ID or --delete, not both");
      (void)parseId(optionValue(arguments, "delete"));
    }
  }
  int execute(CommandContext& context) override {
    Database& database = context.session.store().database();
    if (context.arguments.isSet(QStringLiteral("delete"))) {
      const std::int32_t id = parseId(optionValue(context.arguments, "delete"));
      // deleteSend returns false when there is no such send, which gets the same message as in
      // requireSend.
      if (!messaging::deleteSend(database, id))
        throw CommandFailure("No recorded send has the id " + std::to_string(id));
      context.out << "Send " << id << " deleted.\n";
      return kExitDone;
    }
    if (!positionals(context.arguments).empty()) {
      const RecordedSend send = requireSend(context.session, parseId(positionals(context.arguments).front()));
      context.out << "Send " << send.id << ", " << send.started << ", "
                  << (send.kind == messaging::SendKind::Email ? "email" : "SMS") << ": "
                  << titleOf(send.kind, send.subject, send.text) << "\n";
      for (const auto& recipient : send.recipients) {
        context.out << "  " << recipient.address << "\t" << stateText(recipient.state);
        if (!recipient.reason.empty()) context.out << ": " << recipient.reason;
        context.out << "\n";
      }
      // Counted from the recipients just read, whereas each entry of the list below already
      // carries its counts.
      context.out << countsLine(messaging::countStates(send)) << "\n";
      return kExitDone;
    }
    const auto sends = messaging::listSends(database);
    // An empty list is no failure: the loop then prints nothing and the code is still kExitDone.
    if (sends.empty()) context.out << "No send is recorded.\n";
    for (const auto& send : sends) {
      context.out << send.id << "\t" << send.started << "\t"
                  << (send.kind == messaging::SendKind::Email ? "email" : "SMS") << "\t" << countsLine(send.counts)
                  << "\t" << send.subject << "\n";
    }
    return kExitDone;
  }
};

class ResumeCommand final : public Command {
public:
  const char* name() const override { return "resume"; }
  const char* summary() const override { return "Send a recorded send again to its waiting and failed recipients."; }
  void describe(QCommandLineParser& parser) const override {
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("The send's id (see: tolvane-cli sends)."));
    parser.addOption({QStringLiteral("include-unknown"),
                      QStringLiteral("Send also to the recipients whose outcome is unknown; they may get it twice.")});
  }
  void checkArguments(const QCommandLineParser& arguments) const override {
    expectPositionals(arguments, 1, 1, "send ID");
    (void)parseId(positionals(arguments).front());
  }
  int execute(CommandContext& context) override {
    const RecordedSend send = requireSend(context.session, parseId(positionals(context.arguments).front()));
    // Worked out even without --include-unknown, because the notice and the exit code below depend
    // on it.
    const std::vector<std::size_t> unknown = messaging::unknownPositions(send);
    const bool includeUnknown = context.arguments.isSet(QStringLiteral("include-unknown"));
    // The unknown positions are passed only when asked for. With recipients sent, failed, waiting
    // and sending, positions 1 and 2 are resumed, and 3 as well with --include-unknown.
    const std::vector<std::size_t> positions =
        messaging::resumePositions(send, includeUnknown ? unknown : std::vector<std::size_t>{});
    // Printed before anything is sent, and with the addresses, so that the user can find out what
    // those people received before risking a second message.
    if (!unknown.empty() && !includeUnknown) {
      context.out << unknown.size()
                  << " recipients are left unknown (the program stopped while sending to them) and are not sent to "
                     "again; add --include-unknown to send to them too:\n";
      for (const std::size_t position : unknown) context.out << "  " << send.recipients[position].address << "\n";
    }
    if (positions.empty()) {
      context.out << "Nothing to resume in send " << send.id << ".\n";
      // With nothing to send, the code tells a finished send from an unsettled one: if everyone
      // was sent to, it is kExitDone; if a recipient is unknown and was held back, it is
      // kExitFailed.
      return unknown.empty() || includeUnknown ? kExitDone : kExitFailed;
    }
    // The record keeps its id, so a resumed send that again leaves recipients over can be resumed
    // once more.
    return runRecordedSend(context, send, positions);
  }
};

}  // namespace

std::unique_ptr<Command> makeSendsCommand() { return std::make_unique<SendsCommand>(); }
std::unique_ptr<Command> makeResumeCommand() { return std::make_unique<ResumeCommand>(); }

}  // namespace tolvane::cli
