/*
 * Joins a button, a status label and a repeating timer to one sync runner. A click and the timer
 * both end in syncNow, which does nothing until start() has set m_started and hands the work to
 * the runner. Progress goes from the runner straight to the label, while its finished signal
 * passes through showResult, which frees the button and announces changed contacts. stop() has to
 * undo the button's state itself, because a stopped run sends no result.
 */
#include "gui/address_book_sync_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "common/user_interface.h"
#include "gui/address_book_sync_runner.h"
#include "gui/icons.h"
#include "gui/qt_ui.h"
#include "gui/run_guarded.h"
#include "gui/widget_helpers.h"

namespace tolvane {

AddressBookSyncController::AddressBookSyncController(Session& session, QWidget* parent)
    : QObject(parent), m_session(session) {
  m_syncRunner = new AddressBookSyncRunner(m_session, this);
  m_syncTimer = new QTimer(this);
  m_syncTimer->setObjectName(QStringLiteral("syncTimer"));
  m_syncButton = named(new QPushButton(themedIcon("view-refresh", QStyle::SP_BrowserReload), tr("Sync now"), parent),
                       "syncButton");
  m_syncButton->setToolTip(tr("Sync the contacts with the address book on the server"));
  // The designed size, or the room its caption and icon need in the user's font.
  const QFontMetrics metrics = m_syncButton->fontMetrics();
  // A caption 70 pixels wide with a 16 pixel icon needs 70 + 12 + 16 + 4 = 102, which wins over
  // the minimum of 100 below.
  const int needed = metrics.horizontalAdvance(tr("Sync now")) + 12 + m_syncButton->iconSize().width() + 4;
  m_syncButton->setFixedSize(std::max(100, needed), std::max(30, metrics.height() + 8));
  m_syncStatusLabel = named(new QLabel(parent), "syncStatusLabel");
  m_syncStatusLabel->setWordWrap(true);

  connect(m_syncButton, &QPushButton::clicked, this, [this] { runGuarded([this] { syncByHand(); }); });
  // The timer goes past syncByHand, so a missing server address never brings up a question by
  // itself.
  connect(m_syncTimer, &QTimer::timeout, this, &AddressBookSyncController::syncNow);
  connect(m_syncRunner, &AddressBookSyncRunner::progressed, m_syncStatusLabel, &QLabel::setText);
  connect(m_syncRunner, &AddressBookSyncRunner::finished, this, &AddressBookSyncController::showResult);
}

QHBoxLayout* AddressBookSyncController::makeRow() const {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(m_syncButton);
  row->addWidget(m_syncStatusLabel, 1);
  return row;
}

void AddressBookSyncController::start() {
  m_started = true;
  // m_started has to be set by now: syncNow and restartTimer both check it.
  syncNow();
  restartTimer();
}

void AddressBookSyncController::syncNow() {
  if (!m_started || m_syncRunner->isRunning() || m_session.settings().carddavUrl.empty()) return;
  m_syncButton->setEnabled(false);
  m_syncRunner->start();
  // The runner may return without a running task, for instance when the local contacts cannot be
  // read. The button would then stay disabled.
  if (!m_syncRunner->isRunning()) m_syncButton->setEnabled(true);
}

void AddressBookSyncController::syncByHand() {
  if (m_started && m_session.settings().carddavUrl.empty()) {
    if (ui().askYesNo(fromQ(tr("Sync now")), fromQ(tr("No address book server is set. Open Settings to set one?"))))
      emit settingsWanted();
    return;
  }
  syncNow();
}

void AddressBookSyncController::restartTimer() {
  const int minutes = m_session.settings().carddavSyncMinutes;
  if (minutes > 0 && m_started) {
    // Starting a running timer begins a whole new interval.
    m_syncTimer->start(std::chrono::minutes(minutes));
  } else {
    m_syncTimer->stop();
  }
}

void AddressBookSyncController::stop() {
  m_started = false;
  m_syncTimer->stop();
  // Asked before the runner stops, since the texts below are only for a sync that was cut short;
  // otherwise the last result stays on show.
  const bool running = m_syncRunner->isRunning();
  const int kept = m_syncRunner->stop();
  if (running && kept == 0) m_syncStatusLabel->setText(tr("Sync stopped; the contacts here are as they were."));
  if (running && kept > 0) {
    m_syncStatusLabel->setText(
        tr("Sync stopped; the %1 contacts received so far are kept, and the next sync goes on from there.")
            .arg(syncCountText(static_cast<std::size_t>(kept))));
  }
  m_syncButton->setEnabled(true);
}

// changedContacts can be true after a failed sync too, when batches applied before the failure
// were kept.
void AddressBookSyncController::showResult(const QString& text, bool changedContacts) {
  m_syncButton->setEnabled(true);
  m_syncStatusLabel->setText(text);
  if (changedContacts) emit contactsChanged();
}

}  // namespace tolvane
