/*
 * Builds the email page from the controls shared by the channel pages and its own fields for
 * sender, subject, delivery mode and attachment, and reads them back for a send. Enter in a
 * one-line box only asks for a send: the signal sendAsked() goes out, and content() collects the
 * current inputs. The attachment box doubles as state, since its being empty or not decides what
 * the button next to it does.
 */
#include "gui/email_page.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>

#include "common/user_interface.h"
#include "gui/qt_ui.h"
#include "gui/widget_helpers.h"

namespace tolvane {

EmailPage::EmailPage(ContactStore& store, QWidget* parent) : ChannelPage(messaging::SendKind::Email, store, parent) {
  setObjectName(QStringLiteral("emailPanel"));
  makeCommonControls("Email", tr("Email"), tr("Send Email"));
  m_messageEdit->setObjectName(QStringLiteral("emailMessageEdit"));
  m_senderNameEdit = named(new QLineEdit, "senderNameEdit");
  m_emailSubjectEdit = named(new QLineEdit, "emailSubjectEdit");
  m_sendOneEmailPerContactRadio =
      named(new QRadioButton(tr("To (one email per contact)")), "sendOneEmailPerContactRadio");
  m_sendOneEmailToAllRadio = named(new QRadioButton(tr("Bcc (one email to all)   ")), "sendOneEmailToAllRadio");
  // One email to all is the starting choice. Both radio buttons end up with the page as parent,
  // which makes them exclude each other, so oneToAll() needs to look at one only.
  m_sendOneEmailToAllRadio->setChecked(true);

  auto* listPanel = new QWidget;
  auto* listLayout = new QVBoxLayout(listPanel);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(labelFor(tr("Your selected contacts"), m_contactList));
  listLayout->addWidget(m_contactList, 1);
  auto* bodyPanel = new QWidget;
  auto* bodyLayout = new QVBoxLayout(bodyPanel);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(labelFor(tr("Message"), m_messageEdit));
  bodyLayout->addWidget(m_messageEdit);
  // An explicit minimum replaces the one from the panel's layout, so either pane can be dragged
  // down to 20 pixels; collapsing is off below, so it cannot vanish.
  listPanel->setMinimumHeight(20);
  bodyPanel->setMinimumHeight(20);
  // Qt::Vertical stacks the panes; the bar between them is what lies horizontally.
  m_horizontalSplitter = named(new QSplitter(Qt::Vertical), "horizontalSplitter");
  m_horizontalSplitter->addWidget(listPanel);
  m_horizontalSplitter->addWidget(bodyPanel);
  m_horizontalSplitter->setChildrenCollapsible(false);

  m_attachmentEdit = named(new QLineEdit, "attachmentEdit");
  // The path changes only through the button, which keeps the text and the button's caption in
  // step.
  m_attachmentEdit->setReadOnly(true);
  m_attachmentEdit->setAlignment(Qt::AlignRight);
  m_attachmentButton = named(new QPushButton(QStringLiteral("...")), "attachmentButton");
  m_attachmentButton->setAutoDefault(false);
  m_attachmentButton->setFixedWidth(28);

  auto* fields = new QGridLayout;
  fields->addWidget(labelFor(tr("Your name"), m_senderNameEdit), 0, 0);
  fields->addWidget(m_senderNameEdit, 0, 1);
  fields->addWidget(labelFor(tr("Subject"), m_emailSubjectEdit), 1, 0);
  fields->addWidget(m_emailSubjectEdit, 1, 1);
  auto* radios = new QHBoxLayout;
  radios->addWidget(m_sendOneEmailPerContactRadio);
  radios->addWidget(m_sendOneEmailToAllRadio);
  auto* attachment = new QHBoxLayout;
  attachment->addWidget(labelFor(tr("Attachment"), m_attachmentEdit));
  attachment->addWidget(m_attachmentEdit, 1);
  attachment->addWidget(m_attachmentButton);
  // A row of their own: the window is narrow.
  QHBoxLayout* checks = checkButtonsRow();
  QHBoxLayout* buttons = sendButtonsRow();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(fields);
  layout->addLayout(radios);
  layout->addWidget(m_horizontalSplitter, 1);
  layout->addLayout(attachment);
  layout->addLayout(checks);
  layout->addLayout(buttons);

  connect(m_attachmentButton, &QPushButton::clicked, this, &EmailPage::chooseOrRemoveAttachment);
  // Enter in a one-line box sends, as a dialog's default button does (the
  // message box takes it as a line break). Never while a send runs: the
  // button aborts then, and a stray Enter must not stop a send.
  for (QLineEdit* edit : {m_senderNameEdit, m_emailSubjectEdit}) {
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      if (state() == SendState::Idle && m_sendButton->isEnabled()) emit sendAsked();
    });
  }
  m_sendButton->setDefault(true);
}

std::string EmailPage::subjectText() const { return fromQ(m_emailSubjectEdit->text()); }

std::string EmailPage::senderText() const { return fromQ(m_senderNameEdit->text()); }

bool EmailPage::oneToAll() const { return m_sendOneEmailToAllRadio->isChecked(); }

// Takes the inputs as they are at the moment of the call. The attachment path is empty while no
// file is chosen.
messaging::EmailContent EmailPage::content() const {
  messaging::EmailContent content;
  content.subject = subjectText();
  content.body = messageText();
  content.attachmentPath = fromQ(m_attachmentEdit->text());
  content.oneToAll = oneToAll();
  return content;
}

void EmailPage::prepareToShow(const Settings& settings) {
  // Replaces whatever the box held with the name from the settings.
  m_senderNameEdit->setText(toQ(settings.senderName));
  updateButtonsFromList();
}

// The send button is left out because it has to stay usable for aborting a send. The list type is
// spelled out because the widgets' differing pointer types would not deduce to one.
void EmailPage::setInputsEnabled(bool enabled) {
  for (QWidget* input : std::initializer_list<QWidget*>{
           m_senderNameEdit, m_emailSubjectEdit, m_sendOneEmailPerContactRadio, m_sendOneEmailToAllRadio, m_contactList,
           m_messageEdit, m_attachmentButton, m_clearButton}) {
    input->setEnabled(enabled);
  }
}

void EmailPage::chooseOrRemoveAttachment() {
  // A path in the box means the button shows X: this click removes the attachment and the next one
  // opens the file dialog.
  if (!m_attachmentEdit->text().isEmpty()) {
    m_attachmentButton->setText(QStringLiteral("..."));
    m_attachmentEdit->clear();
    return;
  }
  const std::optional<QString> file = file_dialogs::openFile(this, tr("Attach a file"), QString(), {});
  // Without a choice the page stays as it was, so the next click asks again.
  if (!file) {
    showMessage(fromQ(tr("Select a file to attach")));
    return;
  }
  m_attachmentButton->setText(QStringLiteral("X"));
  m_attachmentEdit->setText(QFileInfo(*file).absoluteFilePath());
  // The end of a long path is what tells files apart.
  m_attachmentEdit->setCursorPosition(static_cast<int>(m_attachmentEdit->text().size()));
}

}  // namespace tolvane
