#pragma once

#include <QWidget>

#include "store/removal_undo.h"

class QLabel;
class QPushButton;

namespace tolvane {

// The line offering the undo of the last removal until the next change; it
// holds what was removed, and wipes its texts when the offer is withdrawn.
class UndoBar final : public QWidget {
  Q_OBJECT

public:
  explicit UndoBar(QWidget* parent = nullptr);
  ~UndoBar() override;

  // Offers the undo of `removed`, described by `text`, in place of any earlier one.
  void offer(RemovedItems removed, const QString& text);
  void withdraw();
  bool offered() const { return !m_removed.empty(); }
  // What the offer would put back; the offer ends.
  RemovedItems take();

signals:
  // The Undo button.
  void undoAsked();

private:
  RemovedItems m_removed;
  QLabel* m_undoLabel = nullptr;
  QPushButton* m_undoButton = nullptr;
};

}  // namespace tolvane
