// The running shell: the application's windows, the command bridge's dispatch, the shell
// facilities, the command router, the blocking pool, the handles pages hold and the key-value
// stores. Every page call arrives in invoke: "<facility>:<operation>" goes, after the capability
// check by the calling window's label, to that facility; any other name goes to the command router;
// a name nobody serves is refused with "Command <name> not found".
#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_dispatch.h"
#include "settings/kv_store.h"
#include "shell/app_window.h"
#include "shell/event_hub.h"
#include "shell/facility.h"
#include "shell/task_pool.h"

class QWebEngineProfile;

namespace lq::shell {

class AppShell : public QObject {
  Q_OBJECT

 public:
  AppShell(QWebEngineProfile& profile, std::string local_file_base);
  ~AppShell() override;

  std::shared_ptr<TaskRunner> pool() const { return pool_; }
  std::shared_ptr<Resources> resources() const { return resources_; }
  // One set of stores for the process, in the application data folder; every change reaches all
  // windows as "store://change".
  std::shared_ptr<KvStores> stores() const { return stores_; }
  CommandRouter& router() { return router_; }
  EventHub& events() { return events_; }

  // A second facility of one name is a programming error (std::logic_error).
  void add_facility(std::unique_ptr<Facility> facility);

  // Creates the window; throws std::runtime_error when a window of that label exists.
  AppWindow& open_window(const WindowSpec& spec);
  AppWindow* window(std::string_view label) const;
  std::vector<AppWindow*> windows() const;

  // Any thread: the event reaches the windows from the main thread.
  void emit_all(std::string event, Json payload);
  void emit_to(std::string label, std::string event, Json payload);

 signals:
  void window_opened(AppWindow& window);

 private:
  void invoke(AppWindow& from, int call_id, std::string command, Json args);
  void forget(const std::string& label, const QObject* window);

  QWebEngineProfile& profile_;
  std::string local_file_base_;
  std::shared_ptr<ThreadPoolRunner> pool_;
  CommandRouter router_;
  std::shared_ptr<Resources> resources_;
  std::shared_ptr<KvStores> stores_;
  EventHub events_;
  std::map<std::string, std::unique_ptr<Facility>, std::less<>> facilities_;
  std::map<std::string, QPointer<AppWindow>, std::less<>> windows_;
};

}  // namespace lq::shell
