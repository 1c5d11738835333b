// The command bridge of one window: the object its web channel exposes to the page as "lqBridge",
// and the page-side bootstrap that turns it into window.__LQ_IPC__. The page calls invoke(callId,
// command, argsJson); the core answers through the `answered` signal and calls page callbacks
// (event listeners, progress channels) through `called`. JSON crosses as text so numbers and keys
// arrive exactly as written.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "lib/command_dispatch.h"

namespace lq::shell {

class Bridge : public QObject {
  Q_OBJECT

 public:
  // Receives every page call on the main thread, with the arguments parsed.
  using InvokeHandler = std::function<void(int call_id, std::string command, Json args)>;

  Bridge(InvokeHandler handler, QObject* parent);

  Q_INVOKABLE void invoke(int callId, const QString& command, const QString& argsJson);

  // Main thread only.
  void answer(int call_id, bool ok, const QString& json);
  void call_back(int callback_id, const QString& json);

 signals:
  void answered(int callId, bool ok, const QString& json);
  void called(int callbackId, const QString& json);

 private:
  InvokeHandler handler_;
};

// Answers call `call_id` of the bridge's page, from any thread, once; an answer for a bridge that
// is gone is dropped.
std::shared_ptr<Responder> make_responder(QPointer<Bridge> bridge, int call_id);
// The page callback behind a channel argument ({"__lqChannel": id}); null when the value is not
// one. Messages sent from one thread arrive in the order they were sent.
std::shared_ptr<Channel> make_channel(QPointer<Bridge> bridge, const Json& argument);
// Calls page callback `callback_id` with `payload`, from any thread.
void call_page_callback(QPointer<Bridge> bridge, int callback_id, const Json& payload);

// The script that installs window.__LQ_IPC__: the web channel client, the bootstrap and the
// window's values.
QString bootstrap_script(const std::string& label, const std::string& local_file_base);
// The script that keeps the engine's context menu to text inputs.
QString context_menu_guard_script();

// JSON text for the page; invalid UTF-8 is replaced rather than failing the answer.
std::string to_page_json(const Json& value);

}  // namespace lq::shell
