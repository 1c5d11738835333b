#include "shell/event_hub.h"

#include <algorithm>
#include <array>

#include "shell/window_events.h"

namespace lq::shell {
namespace {

// The events the core sends under plain names. "recording-usage-attempt" and
// "recorder-settings-action" are not among them: pages send those too.
constexpr std::array<std::string_view, 26> kCoreEvents = {
    kMainCloseRequestedEvent,
    "local-engine-status",
    "local-engine-progress",
    "local-engine-session-ended",
    "background-removal-model-progress",
    "background-removal-progress",
    "speech-denoise-progress",
    "recording-started",
    "recording-progress",
    "recorder-levels",
    "recording-waveform",
    "recording-warning",
    "recording-finished",
    "recording-failed",
    "recording-discarded",
    "recorder-mic-access",
    "recorder-hotkey",
    "recorder-draw-hotkey",
    "recorder-clear-hotkey",
    "recorder-shown",
    "recorder-drag",
    "recorder-settings-visible",
    "recorder-settings-closed",
    "camera-capture-status",
    "camera-overlay-settings",
    "camera-overlay-size-changed",
};

}  // namespace

bool is_core_event(std::string_view name) {
  return name.find("://") != std::string_view::npos ||
         std::find(kCoreEvents.begin(), kCoreEvents.end(), name) != kCoreEvents.end();
}

void EventHub::attach(const std::string& label, QPointer<Bridge> bridge) {
  windows_[label] = Window{std::move(bridge), {}};
}

void EventHub::detach(const std::string& label) {
  windows_.erase(label);
}

std::uint32_t EventHub::listen(const std::string& label, const std::string& event, int handler) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) throw CommandError{"window " + label + " not found"};
  const auto id = next_id_++;
  it->second.listeners.push_back(Listener{event, id, handler});
  return id;
}

void EventHub::unlisten(const std::string& label, const std::string& event,
                        std::uint32_t event_id) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  std::erase_if(it->second.listeners, [&](const Listener& listener) {
    return listener.id == event_id && listener.event == event;
  });
}

void EventHub::deliver(const Window& window, const std::string& event, const Json& payload) {
  if (!window.bridge) return;
  for (const auto& listener : window.listeners) {
    if (listener.event != event) continue;
    call_page_callback(window.bridge->page(), listener.handler,
                       Json{{"event", event}, {"id", listener.id}, {"payload", payload}});
  }
}

bool EventHub::has_listener(const std::string& label, const std::string& event) const {
  const auto it = windows_.find(label);
  return it != windows_.end() && it->second.bridge &&
         std::any_of(it->second.listeners.begin(), it->second.listeners.end(),
                     [&](const Listener& listener) { return listener.event == event; });
}

void EventHub::emit_all(const std::string& event, const Json& payload) {
  for (const auto& [label, window] : windows_) deliver(window, event, payload);
}

void EventHub::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  if (const auto it = windows_.find(label); it != windows_.end())
    deliver(it->second, event, payload);
}

}  // namespace lq::shell
