#include "recording/recorder_shortcuts.h"

namespace lq::recording {
namespace {

constexpr std::array<std::string_view, 3> kLabels = {"Record", "Draw", "Clear"};
constexpr std::array<std::string_view, 3> kEvents = {"recorder-hotkey", "recorder-draw-hotkey",
                                                     "recorder-clear-hotkey"};

platform::KeyCombo all_three(std::uint32_t keysym) {
  return {.ctrl = true, .alt = true, .shift = true, .keysym = keysym};
}

std::optional<std::uint32_t> keysym_of(std::string_view code) {
  if (code == "Enter") return platform::kKeyReturn;
  if (code.size() == 4 && code.starts_with("Key")) {
    const char letter = code[3];
    if (letter >= 'a' && letter <= 'z') return platform::kKeyA + (letter - 'a');
    if (letter >= 'A' && letter <= 'Z') return platform::kKeyA + (letter - 'A');
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return platform::kKey0 + (code[5] - '0');
  }
  return std::nullopt;
}

}  // namespace

Result<platform::KeyCombo> shortcut_from_def(const ShortcutDef& def, std::string_view label) {
  const auto refusal = [&] {
    return Failure{"The " + std::string(label) +
                   " shortcut needs Ctrl or Alt plus a letter, digit or Enter."};
  };
  if (def.meta || (!def.ctrl && !def.alt)) return refusal();
  const auto keysym = keysym_of(def.code);
  if (!keysym) return refusal();
  return platform::KeyCombo{
      .ctrl = def.ctrl, .alt = def.alt, .shift = def.shift, .keysym = *keysym};
}

RecorderShortcuts::RecorderShortcuts(ShortcutHost host)
    : host_(std::move(host)),
      slots_{all_three(platform::kKeyReturn), all_three(platform::kKeyA + ('D' - 'A')),
             all_three(platform::kKeyA + ('C' - 'A'))} {}

Result<void> RecorderShortcuts::set(const ShortcutDef& record, const ShortcutDef& draw,
                                    const ShortcutDef& clear) {
  std::array<platform::KeyCombo, 3> wanted;
  const std::array<const ShortcutDef*, 3> defs = {&record, &draw, &clear};
  for (std::size_t i = 0; i < 3; ++i) {
    auto combo = shortcut_from_def(*defs[i], kLabels[i]);
    if (!combo) return Failure{combo.error()};
    wanted[i] = combo.value();
  }
  if (wanted[0] == wanted[1] || wanted[0] == wanted[2] || wanted[1] == wanted[2]) {
    return Failure{"Each recorder shortcut needs its own keys."};
  }
  std::array<platform::KeyCombo, 3> previous;
  {
    const std::lock_guard guard(lock_);
    previous = slots_;
  }
  std::array<platform::KeyCombo, 3> kept = wanted;
  if (host_.keys != nullptr) {
    for (const auto& combo : previous) {
      if (host_.keys->is_registered(combo)) host_.keys->unregister_combo(combo);
    }
    for (std::size_t i = 0; i < 3; ++i) {
      if (host_.keys->register_combo(wanted[i])) continue;
      if (host_.warn) {
        host_.warn("[recorder] could not register the new shortcut; keeping the previous one");
      }
      [[maybe_unused]] const auto again = host_.keys->register_combo(previous[i]);
      kept[i] = previous[i];
    }
  }
  const std::lock_guard guard(lock_);
  slots_ = kept;
  return {};
}

bool RecorderShortcuts::available(Slot slot) {
  const std::lock_guard guard(lock_);
  return host_.keys != nullptr && host_.keys->is_registered(slots_[slot]);
}

void RecorderShortcuts::register_all() {
  std::array<platform::KeyCombo, 3> current;
  {
    const std::lock_guard guard(lock_);
    current = slots_;
  }
  if (host_.keys == nullptr) return;
  for (const auto& combo : current) {
    if (host_.keys->is_registered(combo)) continue;
    if (auto registered = host_.keys->register_combo(combo); !registered && host_.warn) {
      host_.warn("[recorder] could not register recorder shortcut: " + registered.error());
    }
  }
}

void RecorderShortcuts::unregister_all() {
  const std::lock_guard guard(lock_);
  if (host_.keys == nullptr) return;
  for (const auto& combo : slots_) {
    if (host_.keys->is_registered(combo)) host_.keys->unregister_combo(combo);
  }
}

void RecorderShortcuts::handle(const platform::KeyCombo& combo, bool pressed) {
  if (!pressed) return;
  if (!host_.recorder_window_visible || !host_.recorder_window_visible()) return;
  const std::lock_guard guard(lock_);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == combo) {
      if (host_.send_to_recorder) host_.send_to_recorder(kEvents[i]);
      return;
    }
  }
}

}  // namespace lq::recording
