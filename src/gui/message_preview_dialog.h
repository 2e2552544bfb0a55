#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tolvane {

// The message as each checked contact will receive it, one contact at a time
// with Previous and Next, how many contacts get an empty field, and which
// cannot get it at all (a value that would break the message) and why.
class MessagePreviewDialog final : public QDialog {
  Q_OBJECT

public:
  struct Entry {
    std::string recipient;  // the person and the address or number
    std::string subject;    // empty for an SMS
    std::string text;
    bool emptyField = false;
  };

  MessagePreviewDialog(std::vector<Entry> entries, std::size_t first, bool withSubject, QWidget* parent = nullptr);

  std::size_t shown() const { return m_shown; }

private:
  void showEntry(std::size_t index);

  std::vector<Entry> m_entries;
  std::size_t m_shown = 0;
  QLabel* m_recipientLabel = nullptr;
  QLabel* m_subjectLabel = nullptr;
  QLabel* m_problemLabel = nullptr;
  QPlainTextEdit* m_textEdit = nullptr;
  QPushButton* m_previousButton = nullptr;
  QPushButton* m_nextButton = nullptr;
};

}  // namespace tolvane
