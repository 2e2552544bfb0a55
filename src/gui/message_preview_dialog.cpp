/*
 * Shows finished messages one at a time from a list the dialog keeps for itself and does not
 * change. The constructor builds the controls, counts the entries with an empty field or a problem
 * once for the whole list, and opens the requested entry. After that every move goes through
 * showEntry, which checks the index, records it in m_shown and refills the labels, the text and
 * the button states together.
 */
#include "gui/message_preview_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "common/curl_handles.h"
#include "gui/qt_ui.h"
#include "messaging/message_fields.h"

namespace tolvane {

// The labels and buttons start without a parent; the layout set on the dialog adopts them. An
// entry's emptyField is taken as given, while problems are worked out here from its subject and
// text.
MessagePreviewDialog::MessagePreviewDialog(std::vector<Entry> entries, std::size_t first, bool withSubject,
                                           QWidget* parent)
    : QDialog(parent), m_entries(std::move(entries)) {
  setObjectName(QStringLiteral("messagePreviewDialog"));
  setWindowTitle(tr("Preview"));
  m_recipientLabel = new QLabel;
  m_recipientLabel->setObjectName(QStringLiteral("previewRecipientLabel"));
  m_subjectLabel = new QLabel;
  m_subjectLabel->setObjectName(QStringLiteral("previewSubjectLabel"));
  // Plain text, because a label left to guess would render a contact's value such as <b>x</b> as
  // markup.
  m_subjectLabel->setTextFormat(Qt::PlainText);
  m_subjectLabel->setVisible(withSubject);
  m_recipientLabel->setTextFormat(Qt::PlainText);
  m_textEdit = new QPlainTextEdit;
  m_textEdit->setObjectName(QStringLiteral("previewTextEdit"));
  m_textEdit->setReadOnly(true);
  const auto empty = static_cast<int>(
      std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return entry.emptyField; }));
  // The count passed to tr fills %n and picks the plural form, then arg fills %1: 2 flagged
  // entries among 5 read as 2 of the 5.
  auto* emptyLabel = new QLabel(
      tr("%n of the %1 contacts get an empty field.", nullptr, empty).arg(static_cast<int>(m_entries.size())));
  emptyLabel->setObjectName(QStringLiteral("previewEmptyLabel"));
  const auto refused = static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) {
    // The same check showEntry makes, so this total agrees with the notes on the single entries.
    return !messaging::filledTextProblem(entry.subject, entry.text).empty();
  }));
  auto* refusedLabel =
      new QLabel(tr("%n of the %1 contacts cannot get this message: the others get it.", nullptr, refused)
                     .arg(static_cast<int>(m_entries.size())));
  refusedLabel->setObjectName(QStringLiteral("previewRefusedLabel"));
  refusedLabel->setVisible(refused > 0);
  m_problemLabel = new QLabel;
  m_problemLabel->setObjectName(QStringLiteral("previewProblemLabel"));
  m_problemLabel->setTextFormat(Qt::PlainText);
  m_problemLabel->setWordWrap(true);
  m_previousButton = new QPushButton(tr("Previous"));
  m_previousButton->setObjectName(QStringLiteral("previewPreviousButton"));
  m_nextButton = new QPushButton(tr("Next"));
  m_nextButton->setObjectName(QStringLiteral("previewNextButton"));
  auto* closeButton = new QPushButton(tr("Close"));
  closeButton->setObjectName(QStringLiteral("previewCloseButton"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_previousButton);
  buttons->addWidget(m_nextButton);
  buttons->addStretch(1);
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_recipientLabel);
  layout->addWidget(m_subjectLabel);
  layout->addWidget(m_problemLabel);
  layout->addWidget(m_textEdit, 1);
  layout->addWidget(emptyLabel);
  layout->addWidget(refusedLabel);
  layout->addLayout(buttons);
  resize(520, 380);

  // At entry 0 the unsigned subtraction would wrap to a huge index, which showEntry turns down, so
  // no check is needed here.
  connect(m_previousButton, &QPushButton::clicked, this, [this] { showEntry(m_shown - 1); });
  connect(m_nextButton, &QPushButton::clicked, this, [this] { showEntry(m_shown + 1); });
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
  // A first beyond the end is brought back to the last entry: 7 with 3 entries gives 2. The test
  // for an empty list keeps size() - 1 from wrapping.
  showEntry(std::min(first, m_entries.empty() ? 0 : m_entries.size() - 1));
}

void MessagePreviewDialog::showEntry(std::size_t index) {
  // Returns before anything is touched, so m_shown and the controls keep describing the same
  // entry.
  if (index >= m_entries.size()) return;
  m_shown = index;
  const Entry& entry = m_entries[index];
  // The recipient goes in last: a %2 inside a name would otherwise be replaced by the next arg.
  m_recipientLabel->setText(tr("%1 of %2: %3")
                                .arg(static_cast<int>(index + 1))
                                .arg(static_cast<int>(m_entries.size()))
                                .arg(toQ(entry.recipient)));
  // Control characters shown escaped, so that a value never reads as a line of its own.
  m_subjectLabel->setText(tr("Subject: %1").arg(toQ(printable(entry.subject))));
  const std::string problem = messaging::filledTextProblem(entry.subject, entry.text);
  m_problemLabel->setText(tr("This contact will not get the message: %1").arg(toQ(problem)));
  // The label is refilled for each entry but seen only when there is a problem to tell.
  m_problemLabel->setVisible(!problem.empty());
  m_textEdit->setPlainText(toQ(entry.text));
  m_previousButton->setEnabled(index > 0);
  // Adding to the index, not subtracting from the size, avoids unsigned wrap.
  m_nextButton->setEnabled(index + 1 < m_entries.size());
}

}  // namespace tolvane
