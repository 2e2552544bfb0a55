#pragma once

#include "gui/send_controller.h"
#include "gui/sms_page.h"

namespace tolvane {

// Sends the SMS page's text to each checked number over the provider's web
// interface, after the user has agreed to its cost.
class SmsSendController final : public SendController {
  Q_OBJECT

public:
  SmsSendController(Session& session, messaging::NetworkOptions network, SmsPage& page, SendLogPanel& log);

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
  // The account with the sender's number as the page shows it, edited or not.
  messaging::SmsAccount account() const;

  SmsPage& m_page;
};

}  // namespace tolvane
