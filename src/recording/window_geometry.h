// Where the recorder's windows go: the recorder bar's home place, its resizes and the fence that
// keeps it on a display after a drag, the settings card and the countdown centred in a work area,
// and the draw hint over the top of the draw overlay. Sizes come in logical pixels and are turned
// into physical pixels with the display's scale; every position and result is physical.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lq::recording {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// A display as the window system reports it: its whole rectangle, its work area (without docked
// panels) and its scale.
struct DisplayGeometry {
  PixelRect bounds;
  PixelRect work_area;
  double scale = 1.0;
};

inline constexpr LogicalSize kRecorderBarHomeSize{956, 136};
// The bar of a take that shows the camera's picture when it has no display to measure.
inline constexpr LogicalSize kRecorderBarWithCameraSize{956, 611};
inline constexpr LogicalSize kCountdownSize{320, 160};
inline constexpr LogicalSize kDrawHintSize{640, 128};

// A logical length times the scale, rounded half away from zero (`scaled`) or cut toward zero
// (`scaled_truncated`), saturated to 32 bits; not-a-number gives 0.
int scaled(double logical, double scale);
int scaled_truncated(double logical, double scale);

// A new bar: at most its home size, 67 logical pixels below the top of the work area with its
// centre 155 logical pixels left of the work area's centre, kept inside the work area.
PixelRect recorder_bar_home(const DisplayGeometry& display);
// The bar during a take that shows the camera's picture: room for a 16:9 picture under the bar's
// 100 logical pixels of controls and beside its 48 of margins, as wide as the work area's height
// allows, at most the home width and the work area's width.
LogicalSize recorder_bar_with_camera(const std::optional<DisplayGeometry>& display);
// The bar at `position` resized to `size`, limited by the work area; the place is kept inside the
// display's whole rectangle (the bar may lie over a panel).
PixelRect recorder_bar_resized(const DisplayGeometry& display, int x, int y, LogicalSize size);
// The size the bar's page asks for, not limited by the work area, placed as above.
PixelRect recorder_bar_fitted(const DisplayGeometry& display, int x, int y, LogicalSize size);
// After a drag: the window shrunk to the display if larger and moved wholly onto it.
PixelRect fenced_to_display(const PixelRect& window, const PixelRect& display);

// A window of `size` centred in the work area (the countdown).
PixelRect centred_in_work_area(const DisplayGeometry& display, LogicalSize size);
// The settings card's window: two thirds of the work area's width (840 at least) and 76 % of its
// height, plus the card's 8-pixel margin on each side, centred.
PixelRect recorder_settings_bounds(const DisplayGeometry& display);
// The draw hint: 640 x 128 scaled, centred on the overlay's top edge.
PixelRect draw_hint_bounds(const PixelRect& overlay, double scale);

// A display handle as the pages send it, the text of a display list's "hmonitor": an optional
// "+" and decimal digits that fit 64 bits unsigned, other than 0 (no display has that handle).
// Every command that names a display reads it with this one rule.
std::optional<std::uint64_t> parse_display_handle(std::string_view text);

// `value` truncated to an int, held to the int's range; NaN gives 0. Window and card coordinates
// computed in doubles become pixels through this one rule.
int saturated(double value);

}  // namespace lq::recording
