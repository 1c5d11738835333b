#include "platform/global_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace lq::platform {
namespace {

// Xlib reports a refused request to one handler for the whole process; it is set only around
// this module's own requests, under this lock.
std::mutex error_handler_lock;
std::atomic<bool> request_refused{false};

int note_refusal(Display*, XErrorEvent* event) {
  if (event->error_code == BadAccess) request_refused = true;
  return 0;
}

unsigned modifiers_of(const KeyCombo& combo) {
  unsigned mask = 0;
  if (combo.ctrl) mask |= ControlMask;
  if (combo.alt) mask |= Mod1Mask;
  if (combo.shift) mask |= ShiftMask;
  return mask;
}

class X11Keys final : public GlobalKeys {
 public:
  X11Keys(Display* display, Handler handler) : display_(display), handler_(std::move(handler)) {
    root_ = DefaultRootWindow(display_);
    // Key releases of a held grab arrive as releases, not as repeated press and release pairs.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    num_lock_ = lock_mask(XK_Num_Lock);
    if (pipe(wake_) == 0) reader_ = std::thread([this] { read_events(); });
  }

  ~X11Keys() override {
    if (reader_.joinable()) {
      const char byte = 0;
      [[maybe_unused]] const auto written = write(wake_[1], &byte, 1);
      reader_.join();
      close(wake_[0]);
      close(wake_[1]);
    }
    const std::lock_guard guard(lock_);
    for (const auto& combo : registered_) grab(combo, false);
    XCloseDisplay(display_);
  }

  Result<void> register_combo(const KeyCombo& combo) override {
    const std::lock_guard guard(lock_);
    if (std::find(registered_.begin(), registered_.end(), combo) != registered_.end()) return {};
    if (!grab(combo, true)) {
      grab(combo, false);
      return Failure{"The key combination is already registered by another program."};
    }
    registered_.push_back(combo);
    return {};
  }

  void unregister_combo(const KeyCombo& combo) override {
    const std::lock_guard guard(lock_);
    const auto it = std::find(registered_.begin(), registered_.end(), combo);
    if (it == registered_.end()) return;
    grab(combo, false);
    registered_.erase(it);
  }

  bool is_registered(const KeyCombo& combo) override {
    const std::lock_guard guard(lock_);
    return std::find(registered_.begin(), registered_.end(), combo) != registered_.end();
  }

 private:
  unsigned lock_mask(KeySym lock) {
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (map == nullptr) return mask;
    const KeyCode code = XKeysymToKeycode(display_, lock);
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (code != 0 && map->modifiermap[modifier * map->max_keypermod + k] == code) {
          mask = 1u << modifier;
        }
      }
    }
    XFreeModifiermap(map);
    return mask;
  }

  // Grabs (or ungrabs) the combination with every NumLock and CapsLock state; false when the
  // server refused a grab.
  bool grab(const KeyCombo& combo, bool take) {
    const KeyCode code = XKeysymToKeycode(display_, combo.keysym);
    if (code == 0) return false;
    const std::array<unsigned, 4> locks = {0u, LockMask, num_lock_, num_lock_ | LockMask};
    const std::lock_guard handler_guard(error_handler_lock);
    request_refused = false;
    XSync(display_, False);
    const auto previous = XSetErrorHandler(note_refusal);
    for (const unsigned extra : locks) {
      const unsigned mask = modifiers_of(combo) | extra;
      if (take) {
        XGrabKey(display_, code, mask, root_, False, GrabModeAsync, GrabModeAsync);
      } else {
        XUngrabKey(display_, code, mask, root_);
      }
    }
    XSync(display_, False);
    XSetErrorHandler(previous);
    return !request_refused;
  }

  void read_events() {
    const int connection = ConnectionNumber(display_);
    for (;;) {
      std::array<pollfd, 2> ready{pollfd{connection, POLLIN, 0}, pollfd{wake_[0], POLLIN, 0}};
      // A request of another thread may have queued events without the socket showing them, so
      // the queue is looked at every 100 ms as well.
      if (poll(ready.data(), ready.size(), 100) < 0) continue;
      if ((ready[1].revents & POLLIN) != 0) return;
      std::vector<std::pair<KeyCombo, bool>> presses;
      {
        const std::lock_guard guard(lock_);
        while (XPending(display_) > 0) {
          XEvent event;
          XNextEvent(display_, &event);
          if (event.type != KeyPress && event.type != KeyRelease) continue;
          const unsigned state = event.xkey.state;
          KeyCombo combo{.ctrl = (state & ControlMask) != 0,
                         .alt = (state & Mod1Mask) != 0,
                         .shift = (state & ShiftMask) != 0,
                         .keysym = static_cast<std::uint32_t>(XkbKeycodeToKeysym(
                             display_, static_cast<KeyCode>(event.xkey.keycode), 0, 0))};
          // Letters are grabbed by their capital; the keycode's first keysym is the small one.
          if (combo.keysym >= XK_a && combo.keysym <= XK_z) combo.keysym -= XK_a - XK_A;
          presses.emplace_back(combo, event.type == KeyPress);
        }
      }
      for (const auto& [combo, pressed] : presses) handler_(combo, pressed);
    }
  }

  Display* display_;
  Handler handler_;
  Window root_;
  unsigned num_lock_ = 0;
  std::mutex lock_;
  std::vector<KeyCombo> registered_;
  int wake_[2] = {-1, -1};
  std::thread reader_;
};

}  // namespace

Result<std::unique_ptr<GlobalKeys>> GlobalKeys::connect(Handler handler) {
  // The reader thread and the callers share the connection under the module's own lock.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return Failure{"Could not connect to the X display."};
  return std::unique_ptr<GlobalKeys>(new X11Keys(display, std::move(handler)));
}

}  // namespace lq::platform
