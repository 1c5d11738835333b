// Whether a compositing manager runs on the X server: translucent windows show what lies below
// them only then; without one their clear pixels reach the screen, and screen captures, as black.
#pragma once

namespace lq::platform {

// An owner of the compositing-manager selection (_NET_WM_CM_S<n>) of the default screen; false
// when the X server cannot be reached.
bool compositor_running();

}  // namespace lq::platform
