#include "gui/message_preview_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "gui/qt_ui.h"

namespace tolvane {

MessagePreviewDialog::MessagePreviewDialog(std::vector<Entry> entries, std::size_t first, bool withSubject,
                                           QWidget* parent)
    : QDialog(parent), m_entries(std::move(entries)) {
  setObjectName(QStringLiteral("messagePreviewDialog"));
  setWindowTitle(tr("Preview"));
  m_recipientLabel = new QLabel;
  m_recipientLabel->setObjectName(QStringLiteral("previewRecipientLabel"));
  m_subjectLabel = new QLabel;
  m_subjectLabel->setObjectName(QStringLiteral("previewSubjectLabel"));
  m_subjectLabel->setTextFormat(Qt::PlainText);
  m_subjectLabel->setVisible(withSubject);
  m_recipientLabel->setTextFormat(Qt::PlainText);
  m_textEdit = new QPlainTextEdit;
  m_textEdit->setObjectName(QStringLiteral("previewTextEdit"));
  m_textEdit->setReadOnly(true);
  const auto empty = static_cast<int>(
      std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return entry.emptyField; }));
  auto* emptyLabel = new QLabel(
      tr("%n of the %1 contacts get an empty field.", nullptr, empty).arg(static_cast<int>(m_entries.size())));
  emptyLabel->setObjectName(QStringLiteral("previewEmptyLabel"));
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
  layout->addWidget(m_textEdit, 1);
  layout->addWidget(emptyLabel);
  layout->addLayout(buttons);
  resize(520, 380);

  connect(m_previousButton, &QPushButton::clicked, this, [this] { showEntry(m_shown - 1); });
  connect(m_nextButton, &QPushButton::clicked, this, [this] { showEntry(m_shown + 1); });
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
  showEntry(std::min(first, m_entries.empty() ? 0 : m_entries.size() - 1));
}

void MessagePreviewDialog::showEntry(std::size_t index) {
  if (index >= m_entries.size()) return;
  m_shown = index;
  const Entry& entry = m_entries[index];
  m_recipientLabel->setText(tr("%1 of %2: %3")
                                .arg(static_cast<int>(index + 1))
                                .arg(static_cast<int>(m_entries.size()))
                                .arg(toQ(entry.recipient)));
  m_subjectLabel->setText(tr("Subject: %1").arg(toQ(entry.subject)));
  m_textEdit->setPlainText(toQ(entry.text));
  m_previousButton->setEnabled(index > 0);
  m_nextButton->setEnabled(index + 1 < m_entries.size());
}

}  // namespace tolvane
