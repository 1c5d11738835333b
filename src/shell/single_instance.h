// One running instance per user. The first launch listens on a local socket in the user's runtime
// folder; a later launch connects, asks the running instance to come forward and ends. A socket
// left behind by a crashed instance is removed and taken over. An instance that is closing keeps
// its socket until it has ended: a launch meanwhile waits for it and then starts in its place. Both
// ends check that the other side runs as the same user.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace lq::shell {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(std::function<void()> on_second_instance);

  // True when this process is the running instance from now on; false when a running instance took
  // the launch over (this process should end with status 0).
  bool claim(const QString& socket_path);

  // "$XDG_RUNTIME_DIR/<identifier>.instance", or a per-user name in the temporary folder.
  static QString default_socket_path();

 private:
  void accept();

  std::function<void()> on_second_instance_;
  QLocalServer server_;
};

}  // namespace lq::shell
