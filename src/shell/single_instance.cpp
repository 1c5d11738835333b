#include "shell/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include "platform/app_paths.h"
#include "platform/processes.h"
#include "shell/logging.h"

namespace lq::shell {
namespace {

constexpr QByteArrayView kActivate = "activate\n";
constexpr QByteArrayView kAcknowledge = "ok\n";
constexpr int kConnectMs = 1000;
constexpr int kReplyMs = 3000;
// How long a launch waits for an instance that has stopped answering to end: one that is closing
// finishes its saves and its pages first, and keeps its socket until it is gone.
constexpr int kEndingMs = 15000;

bool peer_is_same_user(const QLocalSocket& socket) {
  const auto peer =
      platform::socket_peer_user(static_cast<std::intptr_t>(socket.socketDescriptor()));
  return peer && *peer == platform::own_user_id();
}

// Asks the instance behind `socket_path` to come forward. True when an instance of this user
// answers the connection (it has the launch from then on).
bool hand_over(const QString& socket_path) {
  QLocalSocket socket;
  socket.connectToServer(socket_path);
  if (!socket.waitForConnected(kConnectMs)) return false;
  if (!peer_is_same_user(socket)) return false;
  socket.write(kActivate.data(), kActivate.size());
  socket.waitForBytesWritten(kReplyMs);
  if (socket.waitForReadyRead(kReplyMs)) return true;
  // No answer: the instance is closing (its event loop has ended) or hung. Either way a second
  // event loop must not start beside it; but one that ends meanwhile, which closes the connection,
  // leaves this launch to start in its place rather than vanish.
  if (socket.state() == QLocalSocket::ConnectedState) socket.waitForDisconnected(kEndingMs);
  return socket.state() == QLocalSocket::ConnectedState;
}

}  // namespace

SingleInstance::SingleInstance(std::function<void()> on_second_instance)
    : on_second_instance_(std::move(on_second_instance)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::default_socket_path() {
  const QString name = QString::fromUtf8(kAppIdentifier.data(), kAppIdentifier.size());
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
    return QDir(runtime).filePath(name + QStringLiteral(".instance"));
  }
  return QDir(QDir::tempPath())
      .filePath(
          name +
          QStringLiteral("-%1.instance").arg(static_cast<qulonglong>(platform::own_user_id())));
}

bool SingleInstance::claim(const QString& socket_path) {
  if (hand_over(socket_path)) return false;
  // Nobody answers: the socket file, if any, is left over from an instance that ended abruptly.
  QLocalServer::removeServer(socket_path);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (server_.listen(socket_path)) return true;
  // Another launch may have started listening in the meantime.
  if (hand_over(socket_path)) return false;
  warn(app_log(), "[single-instance] could not listen on " + socket_path.toStdString() + ": " +
                      server_.errorString().toStdString());
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peer_is_same_user(*socket)) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine();
      if (line != kActivate) {
        socket->abort();
        return;
      }
      socket->write(kAcknowledge.data(), kAcknowledge.size());
      socket->flush();
      if (on_second_instance_) on_second_instance_();
    });
  }
}

}  // namespace lq::shell
