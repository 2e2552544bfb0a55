#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "messaging/message_sends.h"
#include "messaging/send_records.h"
#include "store/contact.h"

namespace tolvane::messaging {

// What an email send of the recipients at `positions` of a recorded send is
// started with: each gets the texts filled for it when the send's texts name
// a field.
struct RecordedEmailJobs {
  EmailContent content;
  std::vector<std::string> addresses;
  std::vector<PersonalEmail> personal;
};
RecordedEmailJobs emailJobsOf(const RecordedSend& send, const std::vector<std::size_t>& positions);

// The numbers and each one's parts, for SmsSend::startPerNumber.
struct RecordedSmsJobs {
  std::vector<std::string> numbers;
  std::vector<std::vector<std::string>> parts;
};
RecordedSmsJobs smsJobsOf(const RecordedSend& send, const std::vector<std::size_t>& positions);

// A recipient of a new send: its contact, the address or number it is sent
// to, and the contact's fields for the texts that name them.
struct NewRecipient {
  std::int32_t contactId = 0;
  std::string address;
  ContactTexts fields;
};

// The record of a new send, each recipient with the texts filled for it when
// the send's texts name a field (an email to all is never filled).
RecordedSend newEmailRecord(const EmailContent& content, const std::vector<NewRecipient>& recipients);
RecordedSend newSmsRecord(const std::string& text, const std::vector<NewRecipient>& recipients);

// Every position of `send`, in order: what a new send goes to.
std::vector<std::size_t> allPositions(const RecordedSend& send);

}  // namespace tolvane::messaging
