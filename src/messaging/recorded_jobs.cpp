/*
 * Converts between a recorded send and what a sender is started with. New records get their filled
 * texts here, and the jobs are later built from those recorded texts, so a resumed send does not
 * depend on the contact's present fields. Both directions ask the same question, whether the
 * send's own texts name a field, and must agree on it, or jobs would read texts that were not
 * filled.
 */
#include "messaging/recorded_jobs.h"

#include "messaging/message_fields.h"
#include "messaging/sms_text.h"

namespace tolvane::messaging {
namespace {

// The filled texts were recorded for each recipient when the texts name a field.
bool personal(const RecordedSend& send) { return fieldNamesIn(send.subject).any() || fieldNamesIn(send.text).any(); }

}  // namespace

// Job i of the result belongs to positions[i], so the journal of the send needs the same positions
// in the same order. A position outside the recipients throws std::out_of_range.
RecordedEmailJobs emailJobsOf(const RecordedSend& send, const std::vector<std::size_t>& positions) {
  RecordedEmailJobs jobs;
  jobs.content = {send.subject, send.text, send.attachment, send.oneToAll};
  // `personal` stays empty for an unfilled send and otherwise grows in step with `addresses`,
  // which is the length EmailSend::start() asks for.
  const bool filled = personal(send) && !send.oneToAll;
  for (const std::size_t position : positions) {
    const RecordedRecipient& recipient = send.recipients.at(position);
    jobs.addresses.push_back(recipient.address);
    if (filled) jobs.personal.push_back({recipient.subject, recipient.text});
  }
  return jobs;
}

RecordedSmsJobs smsJobsOf(const RecordedSend& send, const std::vector<std::size_t>& positions) {
  RecordedSmsJobs jobs;
  const bool filled = personal(send);
  for (const std::size_t position : positions) {
    const RecordedRecipient& recipient = send.recipients.at(position);
    jobs.numbers.push_back(recipient.address);
    // Split from the filled text, as values differ in length and two numbers may need different
    // counts of parts.
    jobs.parts.push_back(splitSms(filled ? recipient.text : send.text));
  }
  return jobs;
}

RecordedSend newEmailRecord(const EmailContent& content, const std::vector<NewRecipient>& recipients) {
  RecordedSend send;
  send.kind = SendKind::Email;
  send.subject = content.subject;
  send.text = content.body;
  send.oneToAll = content.oneToAll;
  send.attachment = content.attachmentPath;
  // One message to all has no single contact to take values from, so its texts stay as written.
  const bool filled = personal(send) && !send.oneToAll;
  for (const NewRecipient& recipient : recipients) {
    RecordedRecipient recorded{recipient.contactId, recipient.address, {}, {}, {}, {}};
    if (filled) {
      recorded.subject = fillFields(send.subject, recipient.fields);
      recorded.text = fillFields(send.text, recipient.fields);
    }
    send.recipients.push_back(std::move(recorded));
  }
  return send;
}

RecordedSend newSmsRecord(const std::string& text, const std::vector<NewRecipient>& recipients) {
  RecordedSend send;
  send.kind = SendKind::Sms;
  send.text = text;
  const bool filled = personal(send);
  for (const NewRecipient& recipient : recipients) {
    RecordedRecipient recorded{recipient.contactId, recipient.address, {}, {}, {}, {}};
    if (filled) recorded.text = fillFields(send.text, recipient.fields);
    send.recipients.push_back(std::move(recorded));
  }
  return send;
}

// For three recipients this gives 0, 1, 2; for none, an empty list.
std::vector<std::size_t> allPositions(const RecordedSend& send) {
  std::vector<std::size_t> positions(send.recipients.size());
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  return positions;
}

}  // namespace tolvane::messaging
