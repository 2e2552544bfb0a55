/*
 * Turns the email page and the SMTP settings into sends: a recorded send to many contacts, or a
 * single test email. newSend checks the page and builds the record; startWorkers makes jobs from a
 * record and the positions it is given, and starts them. Both start methods return the held send
 * together with what its start() reported. The settings are read at each call, so a changed
 * account counts from the next start.
 */
#include "gui/email_send_controller.h"

#include "common/user_interface.h"
#include "gui/qt_ui.h"
#include "messaging/accounts.h"
#include "messaging/message_sends.h"

namespace tolvane {

using EmailSendHeld = HeldSend<messaging::EmailSend>;

EmailSendController::EmailSendController(Session& session, messaging::NetworkOptions network, EmailPage& page,
                                         SendLogPanel& log)
    : SendController(session, std::move(network), log), m_page(page) {}

messaging::SmtpAccount EmailSendController::account() const {
  messaging::SmtpAccount account = messaging::smtpAccountFrom(m_session.settings());
  account.senderName = m_page.senderText();
  return account;
}

// Refusals come before questions, so nobody is asked about an empty subject for a send that cannot
// go. Each early nullopt leaves before newEmailRecord, so no record is built.
std::optional<messaging::RecordedSend> EmailSendController::newSend(
    const std::vector<messaging::NewRecipient>& recipients) {
  const messaging::EmailContent content = m_page.content();
  if (!content.attachmentPath.empty()) {
    if (const auto problem = messaging::attachmentProblem(content.attachmentPath)) {
      std::string text = *problem + ". Nothing was sent: choose the file again or remove the attachment.";
      // Capitalises the sentence by overwriting its first character, which suits a problem text
      // that begins with a small "t".
      text[0] = 'T';
      showMessage(text);
      return std::nullopt;
    }
  }
  if (refuseFields({{content.subject, "the subject"}, {content.body, "the message"}}, content.oneToAll))
    return std::nullopt;
  if (const auto problem = messaging::accountSecurityProblem(messaging::smtpAccountFrom(m_session.settings()))) {
    showMessage(*problem + ".");
    return std::nullopt;
  }
  // An empty subject or message is allowed once confirmed; with both empty the user gets two
  // questions, and one "no" is enough to stop.
  if (content.subject.empty() && !ui().askYesNo("Tolvane", fromQ(tr("Send without a subject?")))) return std::nullopt;
  if (content.body.empty() && !ui().askYesNo("Tolvane", fromQ(tr("Send without a message?")))) return std::nullopt;
  return messaging::newEmailRecord(content, recipients);
}

std::optional<std::string> EmailSendController::resumeProblem() const {
  if (const auto problem = messaging::accountSecurityProblem(account())) return *problem + ".";
  return std::nullopt;
}

SendController::Started EmailSendController::startWorkers(const messaging::RecordedSend& send,
                                                          const std::vector<std::size_t>& positions,
                                                          messaging::JobJournal journal, int messagesPerMinute,
                                                          messaging::SendCallbacks callbacks) {
  messaging::RecordedEmailJobs jobs = messaging::emailJobsOf(send, positions);
  auto held = std::make_unique<EmailSendHeld>(m_session.workerCensus(), std::move(callbacks), m_network);
  // Pace and journal must be in place before start(), which sets the workers going.
  held->send().setPace(messagesPerMinute);
  held->send().setJournal(std::move(journal));
  const messaging::WorkersStarted workers =
      held->send().start(account(), std::move(jobs.content), std::move(jobs.addresses), m_session.settings().maxThreads,
                         std::move(jobs.personal));
  return {std::move(held), workers};
}

SendController::Started EmailSendController::startTest(const ContactTexts& texts, messaging::SendCallbacks callbacks) {
  const std::string subject = m_page.subjectText();
  const std::string body = m_page.messageText();
  // The texts are checked as typed, before fillFields puts the contact's values in. An empty
  // Started tells the caller that no test began.
  if (refuseFields({{subject, "the subject"}, {body, "the message"}}, false)) return {};
  messaging::SmtpAccount smtp = account();
  if (const auto problem = messaging::accountSecurityProblem(smtp)) {
    showMessage(*problem + ".");
    return {};
  }
  messaging::EmailContent content = m_page.content();
  content.subject = messaging::fillFields(subject, texts);
  content.body = messaging::fillFields(body, texts);
  // The test goes out as a personal email even when the page is set to one email to all, because
  // its fields are already filled from one contact.
  content.oneToAll = false;
  auto held = std::make_unique<EmailSendHeld>(m_session.workerCensus(), std::move(callbacks), m_network);
  const messaging::WorkersStarted workers =
      held->send().start(std::move(smtp), std::move(content), {testRecipient()}, 1);
  return {std::move(held), workers};
}

std::string EmailSendController::testRecipient() const { return m_session.settings().senderEmail; }

}  // namespace tolvane
