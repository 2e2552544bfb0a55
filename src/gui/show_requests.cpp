/*
 * Lets a second start on a data folder reach the run already using it, over a local socket. Both
 * sides compute the socket's name from the folder's path, so no address has to be exchanged. The
 * asking side connects, writes one byte and waits; the listening side sends the same byte back and
 * emits showRequested.
 */
#include "gui/show_requests.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tolvane {

namespace {

constexpr char kShowRequest = 'S';
// Applies to each wait separately: connecting, writing and reading in turn can block the asking
// side for about 6 seconds.
constexpr int kWaitMs = 2000;

// Absolute, so that it lies in the runtime folder (owner-only) and not in the
// shared temporary folder; the data folder is hashed to keep the name short.
QString socketName(const std::filesystem::path& dataFolder) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  // Normalising first gives "data/./x" and "data/x" the same name; both runs must arrive at
  // identical text here or they never meet.
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(dataFolder.lexically_normal().string()),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(24);
  return folder + QStringLiteral("/tolvane-") + QString::fromLatin1(hash);
}

}  // namespace

ShowRequests::ShowRequests(const std::filesystem::path& dataFolder, QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_name(socketName(dataFolder)) {
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, &ShowRequests::takeRequests);
}

bool ShowRequests::listen() {
  QLocalServer::removeServer(m_name);
  return m_server->listen(m_name);
}

void ShowRequests::takeRequests() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      const QByteArray request = socket->readAll();
      if (request.contains(kShowRequest)) {
        // Answered before the signal is emitted, so the asking side does not wait while connected
        // slots run.
        socket->write(QByteArray(1, kShowRequest));
        socket->flush();
        emit showRequested();
      }
    });
  }
}

bool ShowRequests::askRunningToShow(const std::filesystem::path& dataFolder) {
  QLocalSocket socket;
  socket.connectToServer(socketName(dataFolder));
  if (!socket.waitForConnected(kWaitMs)) return false;
  socket.write(QByteArray(1, kShowRequest));
  if (!socket.waitForBytesWritten(kWaitMs) || !socket.waitForReadyRead(kWaitMs)) return false;
  return socket.readAll().contains(kShowRequest);
}

}  // namespace tolvane
