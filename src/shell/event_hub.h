// Application events: listeners that pages registered ("event:listen") per window, and delivery of
// an event to every window or to the window of one label. A listener's callback receives
// {"event", "id", "payload"}. Main thread only; other threads go through AppShell::emit_all.
#pragma once

#include <QPointer>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_dispatch.h"
#include "shell/bridge.h"

namespace lq::shell {

// Whether the name is one of the events the core itself sends (the shell's own "<area>://" events
// among them): pages may listen for them, but only the core may send them, so that what a listener
// hears under such a name is always the core's word.
bool is_core_event(std::string_view name);

class EventHub {
 public:
  // A window's page can listen from now on; attaching again (a new document) drops its listeners.
  void attach(const std::string& label, QPointer<Bridge> bridge);
  // The window is gone: its listeners go with it.
  void detach(const std::string& label);

  // The listener's event id; throws CommandError when the window is not attached.
  std::uint32_t listen(const std::string& label, const std::string& event, int handler);
  void unlisten(const std::string& label, const std::string& event, std::uint32_t event_id);

  // True when the window's current page listens for `event`.
  bool has_listener(const std::string& label, const std::string& event) const;

  void emit_all(const std::string& event, const Json& payload);
  void emit_to(const std::string& label, const std::string& event, const Json& payload);

 private:
  struct Listener {
    std::string event;
    std::uint32_t id;
    int handler;
  };
  struct Window {
    QPointer<Bridge> bridge;
    std::vector<Listener> listeners;
  };

  static void deliver(const Window& window, const std::string& event, const Json& payload);

  std::map<std::string, Window> windows_;
  std::uint32_t next_id_ = 1;
};

}  // namespace lq::shell
