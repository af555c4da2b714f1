/*
 * Passes a file path from a newly started copy of the program to the one already running.
 * HandToRunningCopy is the sending side and blocks until it has an answer or a wait times out;
 * InstanceServer is the receiving side, driven by the event loop, and emits openRequested for a
 * path that is not empty. Both sides take the socket's name from InstanceSocketPath, so they must
 * see the same runtime folder to meet.
 */
#include "app/instance_channel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace dl {

namespace {

// A path is at most this long; a longer request is not a path.
constexpr qint64 kMaxRequest = 16 * 1024;

}  // namespace

QString InstanceSocketPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/divvyloom.socket");
}

// The timeout applies to each wait separately, so the whole call can last longer than timeout_ms.
bool HandToRunningCopy(const QString& path, int timeout_ms) {
  QLocalSocket socket;
  socket.connectToServer(InstanceSocketPath());
  if (!socket.waitForConnected(timeout_ms)) return false;
  socket.write(path.toUtf8() + '\n');
  if (!socket.waitForBytesWritten(timeout_ms)) return false;
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(timeout_ms)) return false;
  return socket.readLine().trimmed() == "ok";
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::OnConnection);
}

bool InstanceServer::Listen() {
  const QString name = InstanceSocketPath();
  // On Unix the socket file outlives a crash, and listen() would then fail because the name is
  // taken.
  QLocalServer::removeServer(name);
  return server_->listen(name);
}

void InstanceServer::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // A request may arrive in pieces; they stay buffered in the socket until the newline is
      // there.
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest) socket->abort();
        return;
      }
      const QString path = QString::fromUtf8(socket->readLine(kMaxRequest)).trimmed();
      // Answered before the signal is emitted, so the sender need not wait while the file is
      // opened.
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      if (!path.isEmpty()) Q_EMIT openRequested(path);
    });
  }
}

}  // namespace dl
