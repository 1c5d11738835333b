// System-wide key combinations on the X server: a key grab on the root window, made for every
// state of NumLock and CapsLock so that the combination works whatever those locks show. A grab
// another client already holds is refused by the server, and the combination stays unregistered.
// One connection of its own, read by one thread, hands each press and release to the handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "result.h"

namespace lq::platform {

// The keys a combination may end in, as X keysyms: Return, the capital letters and the digits
// (the latter two keep their ASCII codes).
inline constexpr std::uint32_t kKeyReturn = 0xff0d;
inline constexpr std::uint32_t kKeyA = 'A';
inline constexpr std::uint32_t kKey0 = '0';

struct KeyCombo {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  // An X keysym: XK_Return, XK_A to XK_Z, XK_0 to XK_9.
  std::uint32_t keysym = 0;

  bool operator==(const KeyCombo&) const = default;
};

class GlobalKeys {
 public:
  using Handler = std::function<void(const KeyCombo& combo, bool pressed)>;

  // Connects to the display named by DISPLAY; the failure's text when there is none.
  static Result<std::unique_ptr<GlobalKeys>> connect(Handler handler);
  virtual ~GlobalKeys() = default;

  // "The key combination is already registered by another program." when the server refuses.
  virtual Result<void> register_combo(const KeyCombo& combo) = 0;
  virtual void unregister_combo(const KeyCombo& combo) = 0;
  virtual bool is_registered(const KeyCombo& combo) = 0;
};

}  // namespace lq::platform
