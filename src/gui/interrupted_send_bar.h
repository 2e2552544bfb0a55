#pragma once

#include <QFrame>
#include <cstdint>

#include "store/database.h"

class QLabel;
class QPushButton;

namespace tolvane {

// A line above the main window's lists while a recorded send has recipients
// waiting or unknown (the program stopped during it): what became of them,
// with Resume and Dismiss. Dismissed, it stays hidden until the next unlock.
class InterruptedSendBar final : public QFrame {
  Q_OBJECT

public:
  explicit InterruptedSendBar(QWidget* parent = nullptr);

  // Shows the newest interrupted send of `database`, or hides when none is left.
  void showInterrupted(Database& database);
  std::int32_t sendId() const { return m_sendId; }

signals:
  void resumeAsked(std::int32_t sendId);

private:
  std::int32_t m_sendId = 0;
  QLabel* m_interruptedSendLabel = nullptr;
  QPushButton* m_resumeInterruptedSendButton = nullptr;
  QPushButton* m_dismissInterruptedSendButton = nullptr;
};

}  // namespace tolvane
