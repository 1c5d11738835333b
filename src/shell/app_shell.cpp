#include "shell/app_shell.h"

#include <stdexcept>

#include "platform/app_paths.h"
#include "shell/bridge.h"
#include "shell/capabilities.h"
#include "shell/shell_facilities.h"
#include "shell/task_pool.h"

namespace lq::shell {
namespace {

constexpr std::string_view kStoreChangeEvent = "store://change";

Json store_change_payload(const StoreChange& change) {
  return Json{{"path", change.path.string()},
              {"resourceId", change.resource_id ? Json(*change.resource_id) : Json(nullptr)},
              {"key", change.key},
              {"value", change.value.value_or(Json(nullptr))},
              {"exists", change.value.has_value()}};
}

}  // namespace

AppShell::AppShell(QWebEngineProfile& profile, std::string local_file_base)
    : profile_(profile),
      local_file_base_(std::move(local_file_base)),
      pool_(std::make_shared<ThreadPoolRunner>()),
      router_(pool_),
      resources_(std::make_shared<Resources>()) {
  // Stores change from pool threads too; emit_all takes the event to the main thread.
  stores_ = std::make_shared<KvStores>(app_data_dir(), [this](const StoreChange& change) {
    emit_all(std::string(kStoreChangeEvent), store_change_payload(change));
  });
}

AppShell::~AppShell() {
  // Pages go before the profile and the facilities they call. A window going takes itself out of
  // windows_ (forget), so the loop walks a copy.
  const auto windows = windows_;
  for (const auto& [label, window] : windows) delete window.data();
  // Tasks still running may post events back to this object.
  pool_->wait_for_done();
}

void AppShell::add_facility(std::unique_ptr<Facility> facility) {
  auto name = facility->name();
  if (!facilities_.emplace(name, std::move(facility)).second) {
    throw std::logic_error("facility added twice: " + name);
  }
}

AppWindow& AppShell::open_window(const WindowSpec& spec) {
  if (window(spec.label) != nullptr)
    throw std::runtime_error("a window labelled " + spec.label + " exists");
  auto* created = new AppWindow(
      spec, profile_, local_file_base_,
      [this](AppWindow& from, int call_id, std::string command, Json args) {
        invoke(from, call_id, std::move(command), std::move(args));
      },
      // The listeners of the document before are gone with it.
      [this](AppWindow& window) {
        events_.attach(window.label(), QPointer<Bridge>(&window.bridge()));
      });
  windows_[spec.label] = created;
  events_.attach(spec.label, QPointer<Bridge>(&created->bridge()));
  connect(created, &QObject::destroyed, this,
          [this, label = spec.label](QObject* gone) { forget(label, gone); });
  emit window_opened(*created);
  return *created;
}

AppWindow* AppShell::window(std::string_view label) const {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

std::vector<AppWindow*> AppShell::windows() const {
  std::vector<AppWindow*> out;
  for (const auto& [label, window] : windows_) {
    if (window) out.push_back(window.data());
  }
  return out;
}

void AppShell::forget(const std::string& label, const QObject* gone) {
  const auto it = windows_.find(label);
  // A window of the same label opened since then keeps its place.
  if (it == windows_.end() || (it->second && it->second.data() != gone)) return;
  windows_.erase(it);
  events_.detach(label);
  resources_->close_all(label);
  for (auto& [name, facility] : facilities_) facility->window_closed(label);
}

void AppShell::emit_all(std::string event, Json payload) {
  post_to_main([this, event = std::move(event),
                payload = std::move(payload)] { events_.emit_all(event, payload); },
               this);
}

void AppShell::emit_to(std::string label, std::string event, Json payload) {
  post_to_main([this, label = std::move(label), event = std::move(event),
                payload = std::move(payload)] { events_.emit_to(label, event, payload); },
               this);
}

void AppShell::invoke(AppWindow& from, int call_id, std::string command, Json args) {
  const PageRef page = from.bridge().page();
  auto responder = make_responder(page, call_id);
  auto open_channel = [page](const Json& argument) { return make_channel(page, argument); };
  const std::string& label = from.label();

  if (const auto colon = command.find(':'); colon != std::string::npos) {
    const std::string_view facility_name = std::string_view(command).substr(0, colon);
    const std::string operation = command.substr(colon + 1);
    const auto it = facilities_.find(facility_name);
    if (it == facilities_.end()) {
      responder->reject(CommandRouter::not_found_text(command));
      return;
    }
    // Refused before any scope is asked: the system would read the path only up to the NUL.
    if (const auto key = argument_with_nul(args)) {
      responder->reject("invalid args `" + *key + "` for command `" + command +
                        "`: a path or name must not hold a NUL character");
      return;
    }
    if (!CapabilityTable::app().granted(label, facility_name, operation)) {
      responder->reject(CapabilityTable::refusal_text(facility_name, operation));
      return;
    }
    it->second->call(FacilityCall{.operation = operation,
                                  .args = std::move(args),
                                  .window_label = label,
                                  .window = QPointer<AppWindow>(&from),
                                  .responder = std::move(responder),
                                  .open_channel = std::move(open_channel)});
    return;
  }

  auto unserved = responder;
  const bool handled = router_.handle_invoke(Invocation{.command = command,
                                                        .args = std::move(args),
                                                        .window_label = label,
                                                        .responder = std::move(responder),
                                                        .open_channel = std::move(open_channel)});
  if (!handled) unserved->reject(CommandRouter::not_found_text(command));
}

}  // namespace lq::shell
