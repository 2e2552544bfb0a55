#pragma once

#include "gui/email_page.h"
#include "gui/send_controller.h"

namespace tolvane {

// Sends the email page's message over SMTP: one email per contact, or one to
// all of them.
class EmailSendController final : public SendController {
  Q_OBJECT

public:
  EmailSendController(Session& session, messaging::NetworkOptions network, EmailPage& page, SendLogPanel& log);

  ChannelPage& page() const override { return m_page; }

protected:
  std::optional<messaging::RecordedSend> newSend(const std::vector<messaging::NewRecipient>& recipients) override;
  std::optional<std::string> resumeProblem() const override;
  Started startWorkers(const messaging::RecordedSend& send, const std::vector<std::size_t>& positions,
                       messaging::JobJournal journal, int messagesPerMinute,
                       messaging::SendCallbacks callbacks) override;
  Started startTest(const ContactTexts& texts, messaging::SendCallbacks callbacks) override;
  std::string testRecipient() const override;

private:
  // The account with the sender's name as the page shows it, edited or not.
  messaging::SmtpAccount account() const;

  EmailPage& m_page;
};

}  // namespace tolvane
