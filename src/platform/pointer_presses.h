// Presses of the left, middle and right pointer buttons anywhere on the X server's screen, also on
// other programs' windows: raw XInput2 button presses selected on the root window, which reach
// this client whoever holds the pointer. One connection of its own, read by one thread, hands the
// pointer's position at each press to the handler on that thread.
#pragma once

#include <functional>
#include <memory>

#include "result.h"

namespace lq::platform {

class PointerPresses {
 public:
  // x and y: the pointer on the screen, in the X server's pixels.
  using Handler = std::function<void(int x, int y)>;

  // Connects to the display named by DISPLAY and starts watching; the failure's text when there
  // is no display or it lacks XInput 2.2.
  static Result<std::unique_ptr<PointerPresses>> watch(Handler handler);
  // Stops watching; the handler is not called any more once this returns.
  virtual ~PointerPresses() = default;
};

}  // namespace lq::platform
