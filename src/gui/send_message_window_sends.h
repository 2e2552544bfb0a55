#pragma once

#include <QDialog>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "store/database.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tolvane {

// The sends the store has recorded: when each started, what it sent and what
// became of its recipients. One is resumed (to its waiting and failed
// recipients, and to the unknown ones the user ticks) or deleted. Made by the
// send-message window, which starts the resumed send.
class RecordedSendsDialog final : public QDialog {
  Q_OBJECT

public:
  using Resume = std::function<void(std::int32_t sendId, std::vector<std::size_t> unknownChosen)>;

  // Columns of the list of sends.
  enum SendColumn { StartedColumn, KindColumn, SubjectColumn, SentColumn, FailedColumn, WaitingColumn, UnknownColumn };

  RecordedSendsDialog(Database& database, Resume resume, QWidget* parent);

  // Reads the sends again, keeping the selected one.
  void refill();
  // Highlights the send `sendId` when it is listed.
  void select(std::int32_t sendId);

private:
  void showRecipients();
  void resumeSelected();
  void deleteSelected();
  std::int32_t selectedId() const;

  Database& m_database;
  Resume m_resume;
  QTreeWidget* m_sendList = nullptr;
  QTreeWidget* m_recipientList = nullptr;
  QLabel* m_unknownLabel = nullptr;
  QPushButton* m_resumeButton = nullptr;
  QPushButton* m_deleteButton = nullptr;
  QPushButton* m_closeButton = nullptr;
};

}  // namespace tolvane
