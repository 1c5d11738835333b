#include "platform/compositor.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace lq::platform {

bool compositor_running() {
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return false;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.get()));
  const Atom atom = XInternAtom(display.get(), selection.c_str(), False);
  return atom != None && XGetSelectionOwner(display.get(), atom) != None;
}

}  // namespace lq::platform
