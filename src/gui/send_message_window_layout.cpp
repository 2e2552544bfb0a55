// Builds the send-message window around its pages and its log.
#include <QBoxLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <algorithm>

#include "gui/email_page.h"
#include "gui/icons.h"
#include "gui/send_log_panel.h"
#include "gui/send_message_window.h"
#include "gui/sms_page.h"
#include "gui/widget_helpers.h"

namespace tolvane {

void SendMessageWindow::buildLayout() {
  setObjectName(QStringLiteral("sendMessageWindow"));
  setWindowTitle(tr("Send a message"));
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);

  m_messageGroup = named(new QGroupBox(tr("Message")), "messageGroup");
  m_pageTabs = named(new QTabWidget, "pageTabs");
  m_emailPanel = new EmailPage(m_session.store());
  m_smsPanel = new SmsPage(m_session.store());
  m_pageTabs->addTab(m_emailPanel, tr("By email"));
  m_pageTabs->addTab(m_smsPanel, tr("By SMS"));
  auto* messageLayout = new QVBoxLayout(m_messageGroup);
  messageLayout->setContentsMargins(4, 4, 4, 4);
  messageLayout->addWidget(m_pageTabs);

  m_logGroup = new SendLogPanel;
  m_recordedSendsButton = makeSendWindowButton("recordedSendsButton", tr("Sends..."), QIcon());
  // As narrow as its text: the row is full.
  m_recordedSendsButton->setMinimumWidth(0);
  m_recordedSendsButton->setToolTip(tr("The recorded sends: resume one or delete them"));
  m_lockProgramButton =
      makeSendWindowButton("lockProgramButton", tr("Lock"), themedIcon("system-lock-screen", ":/icons/lock.svg"));
  m_lockProgramButton->setToolTip(tr("Lock the program"));
  m_logGroup->buttonRow()->addWidget(m_recordedSendsButton);
  m_logGroup->buttonRow()->addWidget(m_lockProgramButton);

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

}  // namespace tolvane
