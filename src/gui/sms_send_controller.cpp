/*
 * Turns the SMS page's text and the checked contacts into a bulk send, or into a test message to
 * the user's own number. A new send is first recorded, counted and priced, and it goes on only
 * when the user agrees to the cost. Its workers then start from that record, which is split into
 * numbers and parts a second time for just the positions asked for. Both kinds of send read the
 * account afresh at their start, so a sender number edited on the page counts without being saved.
 */
#include "gui/sms_send_controller.h"

#include <QLocale>

#include "common/text.h"
#include "common/user_interface.h"
#include "gui/qt_ui.h"
#include "messaging/accounts.h"
#include "messaging/message_sends.h"
#include "messaging/sms_text.h"

namespace tolvane {

using SmsSendHeld = HeldSend<messaging::SmsSend>;

SmsSendController::SmsSendController(Session& session, messaging::NetworkOptions network, SmsPage& page,
                                     SendLogPanel& log)
    : SendController(session, std::move(network), log), m_page(page) {}

messaging::SmsAccount SmsSendController::account() const {
  // Provider, user name and password stay as the settings have them; only the sender is replaced.
  messaging::SmsAccount account = messaging::smsAccountFrom(m_session.settings());
  account.sender = m_page.senderText();
  return account;
}

std::optional<messaging::RecordedSend> SmsSendController::newSend(
    const std::vector<messaging::NewRecipient>& recipients) {
  const std::string text = m_page.messageText();
  if (refuseFields({{text, "the message"}}, false)) return std::nullopt;
  messaging::RecordedSend record = messaging::newSmsRecord(text, recipients);
  // The parts each number gets, counted after its fields are filled.
  const messaging::RecordedSmsJobs jobs = messaging::smsJobsOf(record, messaging::allPositions(record));
  std::size_t total = 0;
  for (const std::vector<std::string>& parts : jobs.parts) total += parts.size();
  // The parts of every number are summed above, so the bill counts them as one number's.
  const messaging::SmsBill bill = messaging::smsBill(m_session.settings().smsCost, total, 1);
  // Asked before the cost question, so that nobody has to agree to a send of nothing.
  if (total < 1) {
    showMessage(fromQ(tr("Zero total sms to send.")));
    return std::nullopt;
  }
  if (!ui().askYesNo(fromQ(tr("SMS Bulk Confirmation")),
                     fromQ(tr("You are going to send %1 with a total cost of %2$\nDo you want to proceed ?")
                               .arg(total)
                               .arg(QLocale().toString(bill.cost, 'f', QLocale::FloatingPointShortest))))) {
    showMessage(fromQ(tr("Bulk SMS canceled")));
    return std::nullopt;
  }
  // The counted parts are dropped here; startWorkers() works them out again from the record.
  return record;
}

std::optional<std::string> SmsSendController::resumeProblem() const {
  if (m_page.senderText().empty()) return fromQ(tr("Enter your cellphone number to send the SMS."));
  return std::nullopt;
}

SendController::Started SmsSendController::startWorkers(const messaging::RecordedSend& send,
                                                        const std::vector<std::size_t>& positions,
                                                        messaging::JobJournal journal, int messagesPerMinute,
                                                        messaging::SendCallbacks callbacks) {
  messaging::RecordedSmsJobs jobs = messaging::smsJobsOf(send, positions);
  auto held = std::make_unique<SmsSendHeld>(m_session.workerCensus(), std::move(callbacks), m_network);
  // Pace and journal are set before the workers start, so that the first job already follows them.
  held->send().setPace(messagesPerMinute);
  held->send().setJournal(std::move(journal));
  // The numbers and parts are moved in together: both come from the same smsJobsOf() call.
  const messaging::WorkersStarted workers = held->send().startPerNumber(
      account(), std::move(jobs.numbers), std::move(jobs.parts), m_session.settings().maxThreads);
  return {std::move(held), workers};
}

// Fields are filled before the split, since the filled text's length decides the parts. One worker
// sends them, and no journal is set, so a test leaves no record through this path.
SendController::Started SmsSendController::startTest(const ContactTexts& texts, messaging::SendCallbacks callbacks) {
  const std::string text = m_page.messageText();
  if (refuseFields({{text, "the message"}}, false)) return {};
  auto held = std::make_unique<SmsSendHeld>(m_session.workerCensus(), std::move(callbacks), m_network);
  const messaging::WorkersStarted workers =
      held->send().start(account(), {testRecipient()}, messaging::splitSms(messaging::fillFields(text, texts)), 1);
  return {std::move(held), workers};
}

// The sender is the recipient too: a test goes to the user's own number.
std::string SmsSendController::testRecipient() const { return m_page.senderText(); }

}  // namespace tolvane
