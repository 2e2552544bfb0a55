// Builds the controls of the send-message window.
#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "common/input_checks.h"
#include "gui/field_guard.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/send_message_window.h"
#include "gui/widget_helpers.h"

namespace tolvane {
namespace {

QPushButton* makeButton(const char* name, const QString& caption, const QIcon& icon) {
  auto* button = named(new QPushButton(icon, caption), name);
  button->setAutoDefault(false);
  button->setMinimumWidth(96);
  return button;
}

QTreeWidget* makeContactList(const char* name, const QString& addressHeader) {
  auto* list = named(new QTreeWidget, name);
  list->setAccessibleName(QWidget::tr("Your selected contacts"));
  list->setHeaderLabels({QCoreApplication::translate("tolvane::SendMessageWindow", "Name"),
                         QCoreApplication::translate("tolvane::SendMessageWindow", "Surname"),
                         QCoreApplication::translate("tolvane::SendMessageWindow", "Nickname"), addressHeader,
                         QCoreApplication::translate("tolvane::SendMessageWindow", "Outcome")});
  const int widths[] = {70, 70, 70, 85, 120};
  for (int column = 0; column < 5; ++column) list->setColumnWidth(column, widths[column]);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

QLabel* labelFor(const QString& caption, QWidget* buddy) {
  auto* label = new QLabel(caption);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

void SendMessageWindow::buildLayout() {
  setObjectName(QStringLiteral("sendMessageWindow"));
  setWindowTitle(tr("Send a message"));
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);

  m_messageGroup = named(new QGroupBox(tr("Message")), "messageGroup");
  m_pageTabs = named(new QTabWidget, "pageTabs");
  m_emailPanel = buildEmailPage();
  m_smsPanel = buildSmsPage();
  m_pageTabs->addTab(m_emailPanel, tr("By email"));
  m_pageTabs->addTab(m_smsPanel, tr("By SMS"));
  auto* messageLayout = new QVBoxLayout(m_messageGroup);
  messageLayout->setContentsMargins(4, 4, 4, 4);
  messageLayout->addWidget(m_pageTabs);

  m_logGroup = buildLogGroup();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(m_messageGroup, 3);
  layout->addWidget(m_logGroup, 1);

  // Never smaller than its controls need, whatever the font; at first as
  // tall as most of the screen allows, so the contact list and the log show
  // several rows (a size the user chose is restored over it when shown).
  layout->activate();
  const QSize least = QSize(kClientWidth, kClientHeight).expandedTo(layout->totalMinimumSize());
  setMinimumSize(least);
  QSize first = least.expandedTo(sizeHint()).expandedTo(QSize(480, 0));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize available = screen->availableGeometry().size();
    first.setHeight(std::max(first.height(), std::min(available.height() * 4 / 5, 760)));
    first = first.boundedTo(available).expandedTo(least);
  }
  resize(first);
}

QWidget* SendMessageWindow::buildEmailPage() {
  auto* page = named(new QWidget, "emailPanel");
  m_senderNameEdit = named(new QLineEdit, "senderNameEdit");
  m_emailSubjectEdit = named(new QLineEdit, "emailSubjectEdit");
  m_sendOneEmailPerContactRadio =
      named(new QRadioButton(tr("To (one email per contact)")), "sendOneEmailPerContactRadio");
  m_sendOneEmailToAllRadio = named(new QRadioButton(tr("Bcc (one email to all)   ")), "sendOneEmailToAllRadio");
  m_sendOneEmailToAllRadio->setChecked(true);

  m_emailContactList = makeContactList("emailContactList", tr("Email"));
  m_emailMessageEdit = named(new QPlainTextEdit, "emailMessageEdit");
  auto* listPanel = new QWidget;
  auto* listLayout = new QVBoxLayout(listPanel);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(labelFor(tr("Your selected contacts"), m_emailContactList));
  listLayout->addWidget(m_emailContactList, 1);
  auto* bodyPanel = new QWidget;
  auto* bodyLayout = new QVBoxLayout(bodyPanel);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(labelFor(tr("Message"), m_emailMessageEdit));
  bodyLayout->addWidget(m_emailMessageEdit);
  listPanel->setMinimumHeight(20);
  bodyPanel->setMinimumHeight(20);
  m_horizontalSplitter = named(new QSplitter(Qt::Vertical), "horizontalSplitter");
  m_horizontalSplitter->addWidget(listPanel);
  m_horizontalSplitter->addWidget(bodyPanel);
  m_horizontalSplitter->setChildrenCollapsible(false);

  m_attachmentEdit = named(new QLineEdit, "attachmentEdit");
  m_attachmentEdit->setReadOnly(true);
  m_attachmentEdit->setAlignment(Qt::AlignRight);
  m_attachmentButton = named(new QPushButton(QStringLiteral("...")), "attachmentButton");
  m_attachmentButton->setAutoDefault(false);
  m_attachmentButton->setFixedWidth(28);
  m_clearEmailButton =
      makeButton("clearEmailButton", tr("Clear     "), themedIcon("edit-clear", QStyle::SP_DialogResetButton));
  m_sendEmailButton = makeButton("sendEmailButton", tr("Send Email"), themedIcon("mail-send", QStyle::SP_ArrowRight));
  m_clearEmailButton->setEnabled(false);
  m_sendEmailButton->setEnabled(false);
  m_retryEmailButton =
      makeButton("retryEmailButton", tr("Retry failed"), themedIcon("view-refresh", QStyle::SP_BrowserReload));
  m_retryEmailButton->setEnabled(false);
  m_testEmailButton =
      makeButton("testEmailButton", tr("Send a test to me"), themedIcon("mail-send", QStyle::SP_ArrowRight));
  m_previewEmailButton = makeButton("previewEmailButton", tr("Preview"),
                                    themedIcon("document-print-preview", QStyle::SP_FileDialogContentsView));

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
  auto* checks = new QHBoxLayout;
  checks->addStretch(1);
  checks->addWidget(m_previewEmailButton);
  checks->addWidget(m_testEmailButton);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_clearEmailButton);
  buttons->addStretch(1);
  buttons->addWidget(m_retryEmailButton);
  buttons->addWidget(m_sendEmailButton);

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(fields);
  layout->addLayout(radios);
  layout->addWidget(m_horizontalSplitter, 1);
  layout->addLayout(attachment);
  layout->addLayout(checks);
  layout->addLayout(buttons);
  return page;
}

QWidget* SendMessageWindow::buildSmsPage() {
  auto* page = named(new QWidget, "smsPanel");
  m_yourCellphoneNumberEdit = named(new QLineEdit, "yourCellphoneNumberEdit");
  // Why a key was not taken, in place of a message box that would swallow the next keys.
  m_yourCellphoneNumberHint = newInputHintLabel(QStringLiteral("yourCellphoneNumberHint"));
  new FieldGuard(FieldCheck::Phone, toQ(kCellphoneFieldMessage), m_yourCellphoneNumberEdit, m_yourCellphoneNumberHint);
  m_smsContactList = makeContactList("smsContactList", tr("Cellphone"));
  m_smsCounterEdit = named(new QLineEdit(QStringLiteral("0 / 0 / 0")), "smsCounterEdit");
  m_smsCounterEdit->setReadOnly(true);
  m_smsCounterEdit->setEnabled(false);
  m_smsCounterEdit->setToolTip(
      tr("One SMS carries 160 characters of the GSM alphabet (letters, digits, common punctuation, "
         "a line break counts one); each of { } [ ] ~ \\ ^ | \u20AC counts two.\n"
         "Any other character (most accented letters, other scripts) makes every SMS of the text "
         "carry 70 characters, an emoji counting two.\n"
         "The text is cut into SMS by that rule, never inside a character, and each is charged."));
  m_smsEdit = named(new QPlainTextEdit, "smsEdit");
  m_smsEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_clearSmsButton =
      makeButton("clearSmsButton", tr("Clear     "), themedIcon("edit-clear", QStyle::SP_DialogResetButton));
  m_sendSmsButton = makeButton("sendSmsButton", tr("Send SMS"), themedIcon("mail-send", QStyle::SP_ArrowRight));
  m_clearSmsButton->setEnabled(false);
  m_sendSmsButton->setEnabled(false);
  m_retrySmsButton =
      makeButton("retrySmsButton", tr("Retry failed"), themedIcon("view-refresh", QStyle::SP_BrowserReload));
  m_retrySmsButton->setEnabled(false);
  m_testSmsButton =
      makeButton("testSmsButton", tr("Send a test to me"), themedIcon("mail-send", QStyle::SP_ArrowRight));
  m_previewSmsButton = makeButton("previewSmsButton", tr("Preview"),
                                  themedIcon("document-print-preview", QStyle::SP_FileDialogContentsView));

  auto* checks = new QHBoxLayout;
  checks->addStretch(1);
  checks->addWidget(m_previewSmsButton);
  checks->addWidget(m_testSmsButton);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_clearSmsButton);
  buttons->addStretch(1);
  buttons->addWidget(m_retrySmsButton);
  buttons->addWidget(m_sendSmsButton);

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(labelFor(tr("Your cellphone number"), m_yourCellphoneNumberEdit));
  layout->addWidget(m_yourCellphoneNumberEdit);
  layout->addWidget(m_yourCellphoneNumberHint);
  layout->addWidget(labelFor(tr("Your selected contacts"), m_smsContactList));
  layout->addWidget(m_smsContactList, 1);
  layout->addWidget(labelFor(tr("Total chars / Current SMS chars / Count SMS "), m_smsCounterEdit));
  layout->addWidget(m_smsCounterEdit);
  layout->addWidget(labelFor(tr("Message"), m_smsEdit));
  layout->addWidget(m_smsEdit, 1);
  layout->addLayout(checks);
  layout->addLayout(buttons);
  return page;
}

QGroupBox* SendMessageWindow::buildLogGroup() {
  auto* group = named(new QGroupBox(tr("Log")), "logGroup");
  m_logEdit = named(new QPlainTextEdit, "logEdit");
  m_logEdit->setReadOnly(true);
  // Long lines wrap and the log grows with the window.
  m_logEdit->setMinimumHeight(110);
  m_progressBar = named(new QProgressBar, "progressBar");
  m_progressBar->setRange(0, 1);
  m_progressBar->setValue(0);
  m_progressBar->setTextVisible(false);
  m_saveLogButton =
      makeButton("saveLogButton", tr("Save"), themedIcon("document-save-as", QStyle::SP_DialogSaveButton));
  m_saveLogButton->setEnabled(false);
  m_recordedSendsButton = makeButton("recordedSendsButton", tr("Sends..."), QIcon());
  // As narrow as its text: the row is full.
  m_recordedSendsButton->setMinimumWidth(0);
  m_recordedSendsButton->setToolTip(tr("The recorded sends: resume one or delete them"));
  m_lockProgramButton =
      makeButton("lockProgramButton", tr("Lock"), themedIcon("system-lock-screen", ":/icons/lock.svg"));
  m_lockProgramButton->setToolTip(tr("Lock the program"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_progressBar, 1);
  bottom->addWidget(m_saveLogButton);
  bottom->addWidget(m_recordedSendsButton);
  bottom->addWidget(m_lockProgramButton);
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(m_logEdit);
  layout->addLayout(bottom);
  return group;
}

}  // namespace tolvane
