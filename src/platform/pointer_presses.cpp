#include "platform/pointer_presses.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <thread>
#include <vector>

namespace lq::platform {
namespace {

// The buttons whose presses count: left, middle, right (4 and up are wheel steps and extras).
constexpr int kLastButton = 3;

class X11PointerPresses final : public PointerPresses {
 public:
  X11PointerPresses(Display* display, int opcode, Handler handler, int wake_read, int wake_write)
      : display_(display),
        opcode_(opcode),
        handler_(std::move(handler)),
        wake_{wake_read, wake_write},
        reader_([this] { read_events(); }) {}

  ~X11PointerPresses() override {
    const char byte = 0;
    [[maybe_unused]] const auto written = write(wake_[1], &byte, 1);
    reader_.join();
    close(wake_[0]);
    close(wake_[1]);
    XCloseDisplay(display_);
  }

 private:
  void read_events() {
    const int connection = ConnectionNumber(display_);
    const Window root = DefaultRootWindow(display_);
    for (;;) {
      std::array<pollfd, 2> ready{pollfd{connection, POLLIN, 0}, pollfd{wake_[0], POLLIN, 0}};
      if (poll(ready.data(), ready.size(), -1) < 0) continue;
      if ((ready[1].revents & POLLIN) != 0) return;
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != opcode_ ||
            XGetEventData(display_, &cookie) == False) {
          continue;
        }
        const bool press = cookie.evtype == XI_RawButtonPress &&
                           static_cast<const XIRawEvent*>(cookie.data)->detail <= kLastButton;
        XFreeEventData(display_, &cookie);
        if (!press) continue;
        // Raw events carry no position: the pointer is asked where it is.
        Window root_back = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int window_x = 0;
        int window_y = 0;
        unsigned state = 0;
        if (XQueryPointer(display_, root, &root_back, &child, &x, &y, &window_x, &window_y,
                          &state) == True) {
          handler_(x, y);
        }
      }
    }
  }

  Display* display_;
  int opcode_;
  Handler handler_;
  int wake_[2];
  std::thread reader_;
};

}  // namespace

Result<std::unique_ptr<PointerPresses>> PointerPresses::watch(Handler handler) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return Failure{"Could not connect to the X display."};
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  int major = 2;
  int minor = 2;
  if (XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) == False ||
      XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
      (major == 2 && minor < 2)) {
    XCloseDisplay(display);
    return Failure{"The X server does not offer XInput 2.2."};
  }
  std::vector<unsigned char> mask(XIMaskLen(XI_LASTEVENT), 0);
  XISetMask(mask.data(), XI_RawButtonPress);
  XIEventMask selection{.deviceid = XIAllMasterDevices,
                        .mask_len = static_cast<int>(mask.size()),
                        .mask = mask.data()};
  XISelectEvents(display, DefaultRootWindow(display), &selection, 1);
  XFlush(display);
  int wake[2] = {-1, -1};
  if (pipe(wake) != 0) {
    XCloseDisplay(display);
    return Failure{"Could not make the pointer watch's wake-up pipe."};
  }
  return std::unique_ptr<PointerPresses>(
      new X11PointerPresses(display, opcode, std::move(handler), wake[0], wake[1]));
}

}  // namespace lq::platform
