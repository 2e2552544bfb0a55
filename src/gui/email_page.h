#pragma once

#include "gui/channel_page.h"
#include "messaging/smtp_sender.h"

class QLineEdit;
class QRadioButton;
class QSplitter;

namespace tolvane {

// The email tab: the sender's name, the subject, one email per contact or one
// to all, the contacts with an email, the message and its attachment.
class EmailPage final : public ChannelPage {
  Q_OBJECT

public:
  explicit EmailPage(ContactStore& store, QWidget* parent = nullptr);

  std::string subjectText() const override;
  std::string senderText() const override;
  void prepareToShow(const Settings& settings) override;
  // The message as the user wrote it, to every checked contact.
  messaging::EmailContent content() const;
  bool oneToAll() const;

  void chooseOrRemoveAttachment();

signals:
  // Enter in a one-line box, while the send button would send.
  void sendAsked();

protected:
  void setInputsEnabled(bool enabled) override;

private:
  QLineEdit* m_senderNameEdit = nullptr;
  QLineEdit* m_emailSubjectEdit = nullptr;
  QRadioButton* m_sendOneEmailPerContactRadio = nullptr;
  QRadioButton* m_sendOneEmailToAllRadio = nullptr;
  QSplitter* m_horizontalSplitter = nullptr;
  QLineEdit* m_attachmentEdit = nullptr;
  QPushButton* m_attachmentButton = nullptr;
};

}  // namespace tolvane
