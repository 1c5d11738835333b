// The command bridge of one window: the object its web channel exposes to the page as "lqBridge",
// and the page-side bootstrap that turns it into window.__LQ_IPC__. The page calls invoke(callId,
// command, argsJson); the core answers through the `answered` signal and calls page callbacks
// (event listeners, progress channels) through `called`. JSON crosses as text so numbers and keys
// arrive exactly as written. Each new document of the window greets the bridge first (hello); call
// and callback ids start again in every document, so answers and callbacks meant for an earlier
// document are dropped.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commands/command_dispatch.h"

namespace lq::shell {

class Bridge;

// One document of a window's page, as a call or a listener came from it. Copyable to any thread.
struct PageRef {
  QPointer<Bridge> bridge;
  std::uint64_t document = 0;
};

class Bridge : public QObject {
  Q_OBJECT

 public:
  // Receives every page call on the main thread, with the arguments parsed.
  using InvokeHandler = std::function<void(int call_id, std::string command, Json args)>;

  // `on_new_document` runs when a new document of the page greets the bridge, and when the
  // document went with its renderer.
  Bridge(InvokeHandler handler, std::function<void()> on_new_document, QObject* parent);

  Q_INVOKABLE void hello();
  Q_INVOKABLE void invoke(int callId, const QString& command, const QString& argsJson);

  // Main thread only. The page's document went without a successor (its renderer ended): what
  // was meant for it is dropped from now on, and `on_new_document` runs as for a new one.
  void document_gone();
  // Main thread only. The page's current document.
  PageRef page();
  // Main thread only; dropped unless `page` is still the current document.
  void answer(const PageRef& page, int call_id, bool ok, const QString& json);
  void call_back(const PageRef& page, int callback_id, const QString& json);
  // Main thread only: whether `page` is still the document this bridge serves.
  bool is_current(const PageRef& page) const;

 signals:
  void answered(int callId, bool ok, const QString& json);
  void called(int callbackId, const QString& json);

 private:
  InvokeHandler handler_;
  std::function<void()> on_new_document_;
  std::uint64_t document_ = 0;
};

// Answers call `call_id` of that document, from any thread, once; an answer for a window that is
// gone or a document that was replaced is dropped.
std::shared_ptr<Responder> make_responder(PageRef page, int call_id);
// The page callback behind a channel argument ({"__lqChannel": id}); null when the value is not
// one. Messages sent from one thread arrive in the order they were sent.
std::shared_ptr<Channel> make_channel(PageRef page, const Json& argument);
// Calls page callback `callback_id` of that document with `payload`, from any thread.
void call_page_callback(PageRef page, int callback_id, const Json& payload);

// The script that installs window.__LQ_IPC__: the web channel client, the bootstrap and the
// window's values.
QString bootstrap_script(const std::string& label, const std::string& local_file_base);
// The script that keeps the engine's context menu to text inputs.
QString context_menu_guard_script();
// The script that keeps a page's browser storage with the core (page_storage.js) with its config.
QString page_storage_script(const Json& config);

// JSON text for the page; invalid UTF-8 is replaced rather than failing the answer.
std::string to_page_json(const Json& value);

}  // namespace lq::shell
