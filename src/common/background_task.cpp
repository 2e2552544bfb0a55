#include "common/background_task.h"

namespace tolvane {

std::shared_ptr<Mailbox> Mailbox::to(QObject* receiver) {
  std::shared_ptr<Mailbox> mailbox(new Mailbox(receiver));
  // Emitted by the receiver's destructor: from then on nothing reaches it.
  QObject::connect(receiver, &QObject::destroyed, [weak = std::weak_ptr<Mailbox>(mailbox)] {
    if (const std::shared_ptr<Mailbox> open = weak.lock()) open->close();
  });
  return mailbox;
}

void Mailbox::post(std::function<void()> call) {
  // Held while posting, so that the receiver cannot go meanwhile: its
  // destructor closes the mailbox first.
  const std::lock_guard lock(m_mutex);
  if (m_receiver == nullptr) return;
  QMetaObject::invokeMethod(
      m_receiver,
      [self = shared_from_this(), call = std::move(call)] {
        if (self->isOpen()) call();
      },
      Qt::QueuedConnection);
}

void Mailbox::close() {
  const std::lock_guard lock(m_mutex);
  m_receiver = nullptr;
}

bool Mailbox::isOpen() const {
  const std::lock_guard lock(m_mutex);
  return m_receiver != nullptr;
}

}  // namespace tolvane
