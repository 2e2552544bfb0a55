/*
 * Tells the user about a recorded send that did not finish and offers to resume it.
 * showInterrupted() looks through the recorded sends, keeps the id of the one it tells in m_sendId
 * and shows or hides the bar; Resume passes that id on with resumeAsked, while Dismiss only hides
 * the bar.
 */
#include "gui/interrupted_send_bar.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "gui/widget_helpers.h"
#include "messaging/send_records.h"

namespace tolvane {

InterruptedSendBar::InterruptedSendBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("interruptedSendBar"));
  setFrameShape(QFrame::StyledPanel);
  // As tall as its text: the lists below take the rest of the window.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  m_interruptedSendLabel = named(new QLabel(this), "interruptedSendLabel");
  m_interruptedSendLabel->setWordWrap(true);
  m_resumeInterruptedSendButton = named(new QPushButton(tr("&Resume"), this), "resumeInterruptedSendButton");
  m_dismissInterruptedSendButton = named(new QPushButton(tr("&Dismiss"), this), "dismissInterruptedSendButton");
  for (QPushButton* button : {m_resumeInterruptedSendButton, m_dismissInterruptedSendButton})
    button->setAutoDefault(false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->addWidget(m_interruptedSendLabel, 1);
  layout->addWidget(m_resumeInterruptedSendButton);
  layout->addWidget(m_dismissInterruptedSendButton);
  connect(m_resumeInterruptedSendButton, &QPushButton::clicked, this, [this] {
    // Hidden before the signal goes out, so the bar is already gone while the send is being
    // resumed.
    hide();
    emit resumeAsked(m_sendId);
  });
  connect(m_dismissInterruptedSendButton, &QPushButton::clicked, this, &QWidget::hide);
  // Stays hidden until showInterrupted() finds something to tell.
  hide();
}

void InterruptedSendBar::showInterrupted(Database& database) {
  // Zero stands for no unfinished send and hides the bar at the end. With send 9 finished and 8
  // and 5 not, the loop stops at 8.
  m_sendId = 0;
  // Newest first: the send the user last started is the one told.
  for (const messaging::SendSummary& send : messaging::listSends(database)) {
    if (send.finished()) continue;
    m_sendId = send.id;
    m_interruptedSendLabel->setText(tr("A send was interrupted: %1 sent, %2 unknown, %3 waiting.")
                                        .arg(send.counts.sent)
                                        .arg(send.counts.unknown)
                                        .arg(send.counts.waiting));
    break;
  }
  setVisible(m_sendId != 0);
}

}  // namespace tolvane
