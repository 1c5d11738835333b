// "opener": hands a web or mail address to the desktop, and shows a file in the file manager.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "os/files.h"
#include "platform/path_error.h"
#include "shell/capabilities.h"
#include "shell/facility.h"
#include "shell/shell_facilities.h"

namespace lq::shell {
namespace {

void open_with_desktop(const QUrl& url, const std::string& shown) {
  if (!url.isValid() || !QDesktopServices::openUrl(url)) {
    throw CommandError{"failed to open " + shown + " with the desktop"};
  }
}

class OpenerFacility final : public Facility {
 public:
  std::string name() const override { return "opener"; }

  void call(FacilityCall call) override {
    if (call.operation == "reveal_item_in_dir") {
      reveal(call);
      return;
    }
    answer_call(call, name(), [&](const Args& args) -> Json {
      if (call.operation == "open_url") {
        const auto url = args.required<std::string>("url");
        if (!CapabilityTable::app().url_in_scope(args.window_label(), url)) {
          throw CommandError{CapabilityTable::refusal_text("opener", "open_url") + ": " + url};
        }
        open_with_desktop(QUrl(QString::fromStdString(url), QUrl::StrictMode), url);
        return nullptr;
      }
      throw UnknownOperation{};
    });
  }

 private:
  // The file manager selects the item when it offers the freedesktop interface; otherwise its
  // folder is opened. The bus call is asynchronous, so a slow file manager never holds up the
  // window.
  void reveal(const FacilityCall& call) {
    std::string path;
    try {
      path = existing_path(Args(Invocation{"opener:" + call.operation, call.args, call.window_label,
                                           call.responder, call.open_channel}));
    } catch (const CommandError& e) {
      call.responder->reject(e.message);
      return;
    }
    const auto file = QUrl::fromLocalFile(QString::fromStdString(path));
    const auto fallback = [responder = call.responder, file, path] {
      try {
        open_with_desktop(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()), path);
        responder->resolve(nullptr);
      } catch (const CommandError& e) {
        responder->reject(e.message);
      }
    };
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      fallback();
      return;
    }
    auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                  "/org/freedesktop/FileManager1",
                                                  "org.freedesktop.FileManager1", "ShowItems");
    message << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [responder = call.responder, fallback](QDBusPendingCallWatcher* done) {
                       done->deleteLater();
                       if (done->isError()) {
                         fallback();
                       } else {
                         responder->resolve(nullptr);
                       }
                     });
  }

  static std::string existing_path(const Args& args) {
    auto path = args.required<std::string>("path");
    if (!path.starts_with('/')) {
      throw CommandError{"the path " + path + " is not absolute; only absolute paths can be shown"};
    }
    if (const os::FileFacts facts = os::file_facts(path); !facts.ok()) {
      throw CommandError{path_error_text("reveal", path, facts.error)};
    }
    return path;
  }

  QObject context_;  // owns the bus calls still waiting, dropped with the facility
};

}  // namespace

std::unique_ptr<Facility> make_opener_facility() {
  return std::make_unique<OpenerFacility>();
}

}  // namespace lq::shell
