#pragma once

#include "gui/channel_page.h"

class QLabel;
class QLineEdit;

namespace tolvane {

// The SMS tab: the sender's number, the contacts with a cellphone, the text
// and how many SMS it makes.
class SmsPage final : public ChannelPage {
  Q_OBJECT

public:
  static constexpr int kMaxSmsCharacters = 918;

  explicit SmsPage(ContactStore& store, QWidget* parent = nullptr);

  std::string senderText() const override;
  void prepareToShow(const Settings& settings) override;

signals:
  // Enter in the number box, while the send button would send.
  void sendAsked();

protected:
  void setInputsEnabled(bool enabled) override;

private:
  void updateButtonsFromText();
  void checkCellphoneNumber();
  void takeText();
  // Counted as the first checked contact gets the text, so the count follows the ticks too.
  void showSmsCount();

  QLineEdit* m_yourCellphoneNumberEdit = nullptr;
  // Why a key was not taken, in place of a message box that would swallow the next keys.
  QLabel* m_yourCellphoneNumberHint = nullptr;
  QLineEdit* m_smsCounterEdit = nullptr;
};

}  // namespace tolvane
