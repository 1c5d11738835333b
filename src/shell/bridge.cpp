#include "shell/bridge.h"

#include <QFile>
#include <atomic>
#include <limits>

#include "platform/path_limit.h"
#include "shell/local_file_protocol.h"
#include "shell/task_pool.h"

namespace lq::shell {
namespace {

constexpr std::string_view kChannelKey = "__lqChannel";

QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // The scripts are part of the build; without them no page could reach the core.
    qFatal("missing built-in script %s", qPrintable(path));
  }
  return QString::fromUtf8(file.readAll());
}

class BridgeResponder final : public Responder {
 public:
  BridgeResponder(PageRef page, int call_id) : page_(std::move(page)), call_id_(call_id) {}

  void resolve(Json result) override { finish(true, to_page_json(result)); }
  void reject(std::string error) override { finish(false, to_page_json(Json(std::move(error)))); }

 private:
  void finish(bool ok, std::string json) {
    if (answered_.exchange(true)) return;
    post_to_main([page = page_, id = call_id_, ok, json = std::move(json)] {
      if (page.bridge) page.bridge->answer(page, id, ok, QString::fromStdString(json));
    });
  }

  PageRef page_;
  int call_id_;
  std::atomic<bool> answered_{false};
};

class BridgeChannel final : public Channel {
 public:
  BridgeChannel(PageRef page, int callback_id)
      : page_(std::move(page)), callback_id_(callback_id) {}

  void send(Json message) override { call_page_callback(page_, callback_id_, message); }

  void send_bytes(std::string_view bytes) override {
    QByteArray text = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    post_to_main([page = page_, id = callback_id_, gone = gone_, text = std::move(text)] {
      // A page that reloaded or closed has a new document or no bridge: the channel is dead.
      if (!page.bridge || !page.bridge->is_current(page)) {
        gone->store(true);
        return;
      }
      page.bridge->call_back(
          page, id, QStringLiteral("\"") + QString::fromLatin1(text) + QStringLiteral("\""));
    });
  }

  bool closed() const override { return gone_->load(); }

 private:
  PageRef page_;
  int callback_id_;
  std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

Bridge::Bridge(InvokeHandler handler, std::function<void()> on_new_document, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), on_new_document_(std::move(on_new_document)) {}

void Bridge::hello() {
  ++document_;
  on_new_document_();
}

void Bridge::document_gone() {
  hello();
}

PageRef Bridge::page() {
  return PageRef{QPointer<Bridge>(this), document_};
}

void Bridge::invoke(int callId, const QString& command, const QString& argsJson) {
  Json args = Json::parse(argsJson.toStdString(), nullptr, false);
  if (args.is_discarded()) {
    answer(
        page(), callId, false,
        QString::fromStdString(to_page_json("invalid args for command " + command.toStdString())));
    return;
  }
  handler_(callId, command.toStdString(), std::move(args));
}

void Bridge::answer(const PageRef& page, int call_id, bool ok, const QString& json) {
  if (page.document == document_) emit answered(call_id, ok, json);
}

bool Bridge::is_current(const PageRef& page) const {
  return page.document == document_;
}

void Bridge::call_back(const PageRef& page, int callback_id, const QString& json) {
  if (page.document == document_) emit called(callback_id, json);
}

std::shared_ptr<Responder> make_responder(PageRef page, int call_id) {
  return std::make_shared<BridgeResponder>(std::move(page), call_id);
}

std::shared_ptr<Channel> make_channel(PageRef page, const Json& argument) {
  if (!argument.is_object()) return nullptr;
  const auto id = argument.find(kChannelKey);
  if (id == argument.end() || !id->is_number_integer()) return nullptr;
  const auto value = id->get<std::int64_t>();
  if (value < 1 || value > std::numeric_limits<int>::max()) return nullptr;
  return std::make_shared<BridgeChannel>(std::move(page), static_cast<int>(value));
}

void call_page_callback(PageRef page, int callback_id, const Json& payload) {
  post_to_main([page = std::move(page), callback_id, json = to_page_json(payload)] {
    if (page.bridge) page.bridge->call_back(page, callback_id, QString::fromStdString(json));
  });
}

QString bootstrap_script(const std::string& label, const std::string& local_file_base) {
  static const QString channel_client =
      read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  static const QString bootstrap = read_resource(QStringLiteral(":/lq/bridge_bootstrap.js"));
  const Json config = {{"label", label},
                       {"platform", "linux"},
                       {"localFileBase", local_file_base},
                       {"fileReadBase", kFileReadBase},
                       {"pathLimit", platform::longest_path_bytes()}};
  return QStringLiteral("(function () {\n") + channel_client + QStringLiteral("\n") + bootstrap +
         QStringLiteral("\nlqInstallBridge(") + QString::fromStdString(to_page_json(config)) +
         QStringLiteral(", QWebChannel);\n})();\n");
}

QString context_menu_guard_script() {
  static const QString guard = read_resource(QStringLiteral(":/lq/context_menu_guard.js"));
  return guard;
}

QString page_storage_script(const Json& config) {
  static const QString keeper = read_resource(QStringLiteral(":/lq/page_storage.js"));
  return QStringLiteral("(function () {\n") + keeper + QStringLiteral("\nlqKeepStorage(") +
         QString::fromStdString(to_page_json(config)) + QStringLiteral(");\n})();\n");
}

std::string to_page_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace lq::shell
