/*
 * Builds the SMS page on top of ChannelPage and keeps its counter and its Send and Clear buttons
 * in step with the input. A change of the message goes through takeText, which enforces the length
 * limit, then recounts and sets the buttons. A change of the number goes through
 * checkCellphoneNumber, which either shows a hint or sets the buttons. Changed checks recount too,
 * since the count can depend on the first checked contact.
 */
#include "gui/sms_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>

#include "common/input_checks.h"
#include "common/user_interface.h"
#include "gui/field_guard.h"
#include "gui/qt_ui.h"
#include "gui/widget_helpers.h"
#include "messaging/message_fields.h"
#include "messaging/sms_text.h"

namespace tolvane {

SmsPage::SmsPage(ContactStore& store, QWidget* parent) : ChannelPage(messaging::SendKind::Sms, store, parent) {
  setObjectName(QStringLiteral("smsPanel"));
  makeCommonControls("Sms", tr("Cellphone"), tr("Send SMS"));
  m_messageEdit->setObjectName(QStringLiteral("smsEdit"));
  m_messageEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_yourCellphoneNumberEdit = named(new QLineEdit, "yourCellphoneNumberEdit");
  m_yourCellphoneNumberHint = newInputHintLabel(QStringLiteral("yourCellphoneNumberHint"));
  new FieldGuard(FieldCheck::Phone, toQ(kCellphoneFieldMessage), m_yourCellphoneNumberEdit, m_yourCellphoneNumberHint);
  m_smsCounterEdit = named(new QLineEdit(QStringLiteral("0 / 0 / 0")), "smsCounterEdit");
  m_smsCounterEdit->setReadOnly(true);
  m_smsCounterEdit->setEnabled(false);
  m_smsCounterEdit->setToolTip(
      tr("One SMS carries 160 characters of the GSM alphabet (letters, digits, common punctuation, "
         "a line break counts one); each of { } [ ] ~ \\ ^ | \u20AC counts two.\n"
         "Any other character (most accented letters, other scripts) makes every SMS of the text "
         "carry 70 characters, an emoji counting two.\n"
         "The text is cut into SMS by that rule, never inside a character, and each is charged."));

  QHBoxLayout* checks = checkButtonsRow();
  QHBoxLayout* buttons = sendButtonsRow();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(labelFor(tr("Your cellphone number"), m_yourCellphoneNumberEdit));
  layout->addWidget(m_yourCellphoneNumberEdit);
  layout->addWidget(m_yourCellphoneNumberHint);
  layout->addWidget(labelFor(tr("Your selected contacts"), m_contactList));
  layout->addWidget(m_contactList, 1);
  layout->addWidget(labelFor(tr("Total chars / Current SMS chars / Count SMS "), m_smsCounterEdit));
  layout->addWidget(m_smsCounterEdit);
  layout->addWidget(labelFor(tr("Message"), m_messageEdit));
  layout->addWidget(m_messageEdit, 1);
  layout->addLayout(checks);
  layout->addLayout(buttons);

  connect(this, &ChannelPage::checksChanged, this, &SmsPage::showSmsCount);
  connect(m_messageEdit, &QPlainTextEdit::textChanged, this, &SmsPage::takeText);
  connect(m_yourCellphoneNumberEdit, &QLineEdit::textChanged, this, &SmsPage::checkCellphoneNumber);
  // Enter bypasses the button, so the button's own conditions are tested again here; otherwise
  // Enter could ask for a second send during a running one.
  connect(m_yourCellphoneNumberEdit, &QLineEdit::returnPressed, this, [this] {
    if (state() == SendState::Idle && m_sendButton->isEnabled()) emit sendAsked();
  });
  m_sendButton->setDefault(true);
}

std::string SmsPage::senderText() const { return fromQ(m_yourCellphoneNumberEdit->text()); }

void SmsPage::prepareToShow(const Settings& settings) {
  // When this changes the text, checkCellphoneNumber runs before setText returns, so the list's
  // rule below has the last word on the buttons.
  m_yourCellphoneNumberEdit->setText(toQ(settings.smsSenderTelephone));
  updateButtonsFromList();
}

void SmsPage::setInputsEnabled(bool enabled) {
  // Send is left out on purpose: its state comes from the button rules, not from this switch.
  for (QWidget* input :
       std::initializer_list<QWidget*>{m_yourCellphoneNumberEdit, m_contactList, m_messageEdit, m_clearButton}) {
    input->setEnabled(enabled);
  }
}

// Applied by changes of the text and of the number; a change of the checks
// applies the list's rule, the latest deciding.
void SmsPage::updateButtonsFromText() {
  // Outside Idle the buttons stay as they are, so a change of text cannot enable Send in the
  // middle of a send.
  if (state() != SendState::Idle) return;
  const bool ready = !m_messageEdit->toPlainText().isEmpty() && !m_yourCellphoneNumberEdit->text().isEmpty();
  m_sendButton->setEnabled(ready);
  m_clearButton->setEnabled(ready);
}

void SmsPage::checkCellphoneNumber() {
  // Typed keys are guarded as they come; a number set whole (the stored one)
  // may still be refused: it stays in view with the reason, and no SMS is sent from it.
  if (!isPhoneNumber(fromQ(m_yourCellphoneNumberEdit->text()))) {
    m_yourCellphoneNumberHint->setText(toQ(kCellphoneFieldMessage));
    m_sendButton->setEnabled(false);
    return;
  }
  m_yourCellphoneNumberHint->clear();
  updateButtonsFromText();
}

void SmsPage::takeText() {
  const QString text = m_messageEdit->toPlainText();
  if (text.size() > kMaxSmsCharacters) {
    // Counted in characters, so a pasted emoji is never cut in half.
    qsizetype keep = kMaxSmsCharacters;
    // With a limit of 10 and an emoji at indexes 9 and 10, at(9) is its high surrogate, so 9 units
    // are kept and the emoji goes whole.
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    // Setting the text emits textChanged, so takeText runs again, nested, with text that now fits;
    // that inner call updates the counter and buttons, which is why this one returns without doing
    // so. The cursor is moved because setPlainText puts it back at the start.
    m_messageEdit->setPlainText(text.left(keep));
    m_messageEdit->moveCursor(QTextCursor::End);
    showMessage(
        fromQ(tr("An SMS text holds at most %1 characters; the text past them was not taken.").arg(kMaxSmsCharacters)));
    return;
  }
  showSmsCount();
  updateButtonsFromText();
}

void SmsPage::showSmsCount() {
  std::string counted = messageText();
  if (messaging::fieldNamesIn(counted).any()) {
    // Field values differ in length per contact, so the first checked row stands for all and other
    // contacts' messages may count differently. With nothing checked, the field names are counted
    // as typed.
    const std::vector<int> rows = checkedRows();
    if (!rows.empty()) counted = messaging::fillFields(counted, contactTextsOfRow(rows.front()));
  }
  const messaging::SmsCount count = messaging::countSms(counted);
  m_smsCounterEdit->setText(
      QStringLiteral("%1 / %2 / %3").arg(count.totalUnits).arg(count.currentSmsUnits).arg(count.countSms));
}

}  // namespace tolvane
