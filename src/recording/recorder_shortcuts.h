// The recorder's three system-wide shortcuts (record, draw, clear): the rules a shortcut the pages
// send must follow, the process-wide store of the current three (in memory only), their
// registration with the system while the recorder bar is shown, and the events a press sends to
// the recorder bar.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/global_keys.h"
#include "result.h"

namespace lq::recording {

// A shortcut as the pages describe it: modifiers and a UI Events `code`.
struct ShortcutDef {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  std::string code;
};

// The shortcut, or "The <label> shortcut needs Ctrl or Alt plus a letter, digit or Enter.".
Result<platform::KeyCombo> shortcut_from_def(const ShortcutDef& def, std::string_view label);

struct ShortcutHost {
  // The registration facility; none when the system has no key grabs (no display).
  std::shared_ptr<platform::GlobalKeys> keys;
  std::function<bool()> recorder_window_visible;
  std::function<void(std::string_view event)> send_to_recorder;
  std::function<void(std::string_view line)> warn;
};

class RecorderShortcuts {
 public:
  enum Slot { kRecord = 0, kDraw = 1, kClear = 2 };

  explicit RecorderShortcuts(ShortcutHost host);

  // "set_recorder_shortcuts".
  Result<void> set(const ShortcutDef& record, const ShortcutDef& draw, const ShortcutDef& clear);
  // The availability commands.
  bool available(Slot slot);
  // When the recorder bar is shown, and when it is destroyed.
  void register_all();
  void unregister_all();
  // Every press and release of a registered combination.
  void handle(const platform::KeyCombo& combo, bool pressed);

 private:
  ShortcutHost host_;
  std::mutex lock_;
  std::array<platform::KeyCombo, 3> slots_;
};

}  // namespace lq::recording
