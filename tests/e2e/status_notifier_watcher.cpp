// A StatusNotifier host for end-to-end runs: it owns org.kde.StatusNotifierWatcher on the session
// bus and says that a host is present, so Qt shows tray icons as StatusNotifier items, whose menus
// are readable over D-Bus (com.canonical.dbusmenu). Each item that registers is printed on its own
// line of standard output as "<bus name> <object path>".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <cstdio>

class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
  Q_PROPERTY(int ProtocolVersion READ protocol_version)

 public:
  QStringList items() const { return items_; }
  bool host_registered() const { return true; }
  int protocol_version() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // An item may name itself by path only; its bus name is then the sender's.
    const bool path_only = service.startsWith(QLatin1Char('/'));
    const QString name = path_only ? message.service() : service;
    const QString path = path_only ? service : QStringLiteral("/StatusNotifierItem");
    items_.append(name + path);
    std::printf("%s %s\n", qPrintable(name), qPrintable(path));
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(name + path);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Watcher watcher;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "could not own org.kde.StatusNotifierWatcher\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

#include "status_notifier_watcher.moc"
