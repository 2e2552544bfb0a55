/*
 * Turns a choice of contacts and a message text into a recorded send, by email or SMS, and starts
 * it. Both commands go the same way: choose and sort the contacts, keep those with an address,
 * check the text and its fields, then either print a dry run or check the account, record the send
 * and run it. Recording comes after all the checks, so a refused command leaves no send behind.
 */
#include <QFile>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/bulk_send_run.h"
#include "cli/command.h"
#include "cli/command_support.h"
#include "cli/exit_codes.h"
#include "cli/recorded_send_run.h"
#include "common/curl_handles.h"
#include "messaging/accounts.h"
#include "messaging/message_fields.h"
#include "messaging/message_sends.h"
#include "messaging/recorded_jobs.h"
#include "messaging/sms_text.h"

namespace tolvane::cli {
namespace {

// `contact` is not owned: it points into the vector given to recipientsOf. That vector must
// outlive the recipients and must not be sorted or resized while they are in use.
struct Recipient {
  const Contact* contact;
  std::string address;
};

// Makes one entry for each recipient, in the same order. The contact's texts go along with the
// address, as the record is given the message with its fields still unfilled.
std::vector<messaging::NewRecipient> newRecipients(const std::vector<Recipient>& recipients) {
  std::vector<messaging::NewRecipient> out;
  out.reserve(recipients.size());
  for (const Recipient& recipient : recipients) {
    out.push_back({recipient.contact->id(), recipient.address, recipient.contact->texts()});
  }
  return out;
}

// The space is added only with a surname: "Ann" and "Lee" give "Ann Lee", while "Ann" alone gets
// no trailing space.
std::string personOf(const Contact& contact) {
  std::string person = contact.name();
  if (!contact.surname().empty()) person += " " + contact.surname();
  return person;
}

// Binary mode keeps the bytes as they are in the file, line endings included.
std::string readBodyFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  // An empty file passes: inserting no characters sets the fail bit of `bytes`, not of `in`, and
  // the result is an empty string. send-sms refuses that itself.
  if (!in || in.bad()) throw CommandFailure("The file " + fileName + " cannot be read");
  return bytes.str();
}

void addSendOptions(QCommandLineParser& parser) {
  addSelectionOptions(parser, "Send to");
  parser.addOption(
      {QStringLiteral("body-file"), QStringLiteral("The message text, from this file."), QStringLiteral("file")});
  parser.addOption({QStringLiteral("dry-run"), QStringLiteral("Print what would be sent to whom; send nothing.")});
}

// The ids are parsed here only so that a malformed one is refused before execute, which parses
// them again for use.
void checkSendOptions(const QCommandLineParser& arguments) {
  expectPositionals(arguments, 0, 0, "");
  if (arguments.isSet(QStringLiteral("category")) && arguments.isSet(QStringLiteral("ids"))) {
    throw UsageError("Give --category or --ids, not both");
  }
  (void)parseIds(optionValues(arguments, "ids"));
}

// The contacts the send is for, each with its address (or number); those
// without one are passed over.
std::vector<Recipient> recipientsOf(const std::vector<Contact>& contacts, ContactField field) {
  std::vector<Recipient> recipients;
  for (const Contact& contact : contacts) {
    if (!contact.text(field).empty()) recipients.push_back({&contact, contact.text(field)});
  }
  return recipients;
}

// Records the send in the store, every recipient waiting, and sends it.
int startRecordedSend(CommandContext& context, messaging::RecordedSend send) {
  // The id must be set before the run, since the journal marks the recipients under it and the
  // resume hint prints it. `send` is taken by value so that it can be filled in here.
  send.id = messaging::recordSend(context.session.store().database(), send);
  return runRecordedSend(context, send, messaging::allPositions(send));
}

// Sorting belongs here, before recipientsOf takes pointers to the contacts; a later sort would
// leave those pointers at other people. The order set here is also that of the dry run and of the
// record.
std::vector<Contact> chosenContacts(CommandContext& context) {
  std::vector<Contact> contacts = selectContacts(context.session.store(), optionValue(context.arguments, "category"),
                                                 parseIds(optionValues(context.arguments, "ids")));
  sortByName(contacts);
  return contacts;
}

class SendEmailCommand final : public Command {
public:
  const char* name() const override { return "send-email"; }
  const char* summary() const override {
    return "Send an email to a category, to ids or to every contact with an address.";
  }
  void describe(QCommandLineParser& parser) const override {
    addSendOptions(parser);
    parser.addOption({QStringLiteral("subject"), QStringLiteral("The subject."), QStringLiteral("text")});
    parser.addOption({QStringLiteral("attachment"), QStringLiteral("Attach this file."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("to-all"),
                      QStringLiteral("One email to all, in blind copy (the default is one email per contact).")});
  }
  void checkArguments(const QCommandLineParser& arguments) const override { checkSendOptions(arguments); }

  // A known debt: to be split with its own tests; new code stays under the threshold.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity)
  int execute(CommandContext& context) override {
    const std::vector<Contact> contacts = chosenContacts(context);
    const std::vector<Recipient> recipients = recipientsOf(contacts, ContactField::Email);
    const bool toAll = context.arguments.isSet(QStringLiteral("to-all"));
    messaging::EmailContent content;
    content.subject = optionValue(context.arguments, "subject");
    if (context.arguments.isSet(QStringLiteral("body-file"))) {
      content.body = readBodyFile(optionValue(context.arguments, "body-file"));
    }
    content.oneToAll = toAll;
    if (context.arguments.isSet(QStringLiteral("attachment"))) {
      // An absolute path names the same file whatever the working directory is when the path is
      // used later.
      const std::filesystem::path attachment = std::filesystem::absolute(optionValue(context.arguments, "attachment"));
      // With an error_code, is_regular_file returns false instead of throwing when the path cannot
      // be examined, so that case ends in the same message as a missing file or a folder.
      std::error_code ignored;
      if (!std::filesystem::is_regular_file(attachment, ignored)) {
        throw CommandFailure("The attachment " + attachment.string() + " is not a file that can be read");
      }
      content.attachmentPath = attachment.string();
    }
    if (recipients.empty()) throw CommandFailure("None of these contacts has an email address");
    // An empty string means no objection. `toAll` is passed because one shared email has a single
    // text, while fields are filled from each contact's own texts.
    const std::string refusal =
        messaging::fieldsRefusal({{content.subject, "the subject"}, {content.body, "the message"}}, toAll);
    if (!refusal.empty()) throw CommandFailure(refusal);
    // Filled for each contact when the texts name a field.
    std::vector<messaging::PersonalEmail> personal;
    // A field in either text is enough to fill both for every recipient. `personal` is thus either
    // empty or parallel to `recipients`: with three recipients it has three entries, and index i
    // means the same contact in both. Only the dry run prints these texts; the record takes the
    // unfilled content.
    if (messaging::fieldNamesIn(content.subject).any() || messaging::fieldNamesIn(content.body).any()) {
      for (const Recipient& recipient : recipients) {
        const ContactTexts& texts = recipient.contact->texts();
        personal.push_back({messaging::fillFields(content.subject, texts), messaging::fillFields(content.body, texts)});
      }
    }

    if (context.arguments.isSet(QStringLiteral("dry-run"))) {
      // There is at least one recipient by now, so an empty `personal` can only mean that no field
      // is named and one preview serves for all.
      if (!personal.empty()) {
        context.out << "Would send one email each:\n";
        // Control characters in the lines above the text are shown escaped,
        // so that no value there reads as a line of its own.
        for (std::size_t i = 0; i < recipients.size(); ++i) {
          context.out << "To: " << printable(personOf(*recipients[i].contact)) << " <"
                      << printable(recipients[i].address) << ">\n"
                      << "Subject: " << printable(personal[i].subject) << "\n";
          // A problem can depend on the contact's own values, so it is looked for in each filled
          // text and printed beside it, and the preview goes on to the next contact.
          const std::string problem = messaging::filledTextProblem(personal[i].subject, personal[i].body);
          if (!problem.empty()) context.out << "Not sent to this contact: " << problem << "\n";
          // The line break is added only where the body lacks one, so "--" starts a line of its
          // own: "Hi" and "Hi\n" print alike, and an empty body gives an empty line.
          context.out << "\n" << personal[i].body << (personal[i].body.ends_with('\n') ? "" : "\n") << "--\n";
        }
        if (!content.attachmentPath.empty()) context.out << "Attachment: " << content.attachmentPath << "\n";
        // The recipients are a subset of the contacts, so the difference cannot wrap below zero:
        // 10 chosen and 7 with an address give 3.
        context.out << (contacts.size() - recipients.size()) << " of the chosen contacts have no email address.\n";
        return kExitDone;
      }
      context.out << (toAll ? "Would send one email to all, in blind copy, to:\n" : "Would send one email each to:\n");
      for (const Recipient& recipient : recipients) {
        context.out << "  " << printable(personOf(*recipient.contact)) << " <" << printable(recipient.address) << ">\n";
      }
      context.out << "Subject: " << printable(content.subject) << "\n";
      if (!content.attachmentPath.empty()) context.out << "Attachment: " << content.attachmentPath << "\n";
      context.out << (contacts.size() - recipients.size()) << " of the chosen contacts have no email address.\n";
      return kExitDone;
    }

    // runRecordedSend makes this check too, but only once the send is recorded; without it here,
    // an account that cannot be used would leave a record with every recipient waiting. It stands
    // after the dry run, which therefore works before any account is set.
    checkAccountFor(context.session, messaging::SendKind::Email);
    return startRecordedSend(context, messaging::newEmailRecord(content, newRecipients(recipients)));
  }
};

class SendSmsCommand final : public Command {
public:
  const char* name() const override { return "send-sms"; }
  const char* summary() const override {
    return "Send an SMS to a category, to ids or to every contact with a cellphone number.";
  }
  void describe(QCommandLineParser& parser) const override { addSendOptions(parser); }
  void checkArguments(const QCommandLineParser& arguments) const override {
    checkSendOptions(arguments);
    // Unlike send-email, where a missing --body-file leaves the body empty, this command has no
    // other source for its text, and execute reads the file unconditionally.
    if (!arguments.isSet(QStringLiteral("body-file"))) throw UsageError("send-sms needs --body-file with the text");
  }

  int execute(CommandContext& context) override {
    const std::vector<Contact> contacts = chosenContacts(context);
    const std::vector<Recipient> recipients = recipientsOf(contacts, ContactField::MobileTelephone);
    const std::string text = readBodyFile(optionValue(context.arguments, "body-file"));
    if (text.empty()) throw CommandFailure("The SMS text is empty");
    if (recipients.empty()) throw CommandFailure("None of these contacts has a cellphone number");
    const std::string refusal = messaging::fieldsRefusal({{text, "the message"}}, false);
    if (!refusal.empty()) throw CommandFailure(refusal);
    // Parts counted for each contact after its fields are filled.
    const bool personal = messaging::fieldNamesIn(text).any();
    // Parallel to `recipients`, with the SMS parts of each. `total` adds them up: contacts needing
    // 1, 2 and 1 parts make 4. Both serve the preview, while the record is given the text itself.
    std::vector<std::vector<std::string>> parts;
    std::size_t total = 0;
    for (const Recipient& recipient : recipients) {
      parts.push_back(messaging::splitSms(personal ? messaging::fillFields(text, recipient.contact->texts()) : text));
      total += parts.back().size();
    }
    const Settings& settings = context.session.settings();

    if (context.arguments.isSet(QStringLiteral("dry-run"))) {
      // The cost is counted by part, not by contact: 4 parts at 0.05 print as 0.2$.
      context.out << "Would send " << total << " SMS (a total cost of " << settings.smsCost * static_cast<double>(total)
                  << "$) to:\n";
      for (std::size_t i = 0; i < recipients.size(); ++i) {
        context.out << "  " << printable(personOf(*recipients[i].contact)) << " " << printable(recipients[i].address);
        // Without fields the text is the same for everyone, so the line ends after the number.
        if (!personal) {
          context.out << "\n";
          continue;
        }
        // The parts are joined again so that the preview and the check below see the whole filled
        // text. An SMS has no subject, hence the empty first argument to filledTextProblem.
        std::string filled;
        for (const std::string& part : parts[i]) filled += part;
        context.out << ": " << parts[i].size() << " SMS\n    " << printable(filled) << "\n";
        const std::string problem = messaging::filledTextProblem({}, filled);
        if (!problem.empty()) context.out << "    Not sent to this contact: " << problem << "\n";
      }
      context.out << (contacts.size() - recipients.size()) << " of the chosen contacts have no cellphone number.\n";
      return kExitDone;
    }
    // Checked before recording, for the same reason as in send-email.
    checkAccountFor(context.session, messaging::SendKind::Sms);
    return startRecordedSend(context, messaging::newSmsRecord(text, newRecipients(recipients)));
  }
};

}  // namespace

std::unique_ptr<Command> makeSendEmailCommand() { return std::make_unique<SendEmailCommand>(); }
std::unique_ptr<Command> makeSendSmsCommand() { return std::make_unique<SendSmsCommand>(); }

}  // namespace tolvane::cli
