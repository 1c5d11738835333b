#include "recording/window_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace lq::recording {
namespace {

constexpr double kBarTop = 67;
constexpr double kBarLeftOfCentre = 155;
constexpr double kCardMinimumWidth = 840;
constexpr double kCardMargin = 16;
constexpr double kCardEdge = 32;
constexpr double kCardHeightShare = 0.76;

// Integer halving toward zero, in 64 bits so that a sum of two 32-bit values cannot overflow.
int half_of(std::int64_t value) {
  return saturated(static_cast<double>(value / 2));
}

// The start of a span of `size` inside [start, start + length]: `wanted` clamped into it, or the
// span's start when the size does not fit.
int kept_inside(int wanted, int start, int length, int size) {
  if (length < size) return start;
  const std::int64_t last = static_cast<std::int64_t>(start) + length - size;
  return saturated(std::clamp<std::int64_t>(wanted, start, last));
}

double logical(int physical, double scale) {
  return static_cast<double>(physical) / scale;
}

PixelRect placed_in_display(const DisplayGeometry& display, int x, int y, int width, int height) {
  const PixelRect& b = display.bounds;
  return {kept_inside(x, b.x, b.width, width), kept_inside(y, b.y, b.height, height), width,
          height};
}

}  // namespace

int saturated(double value) {
  if (std::isnan(value)) return 0;
  constexpr double low = std::numeric_limits<int>::min();
  constexpr double high = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(value, low, high));
}

int scaled(double logical_length, double scale) {
  return saturated(std::round(logical_length * scale));
}

int scaled_truncated(double logical_length, double scale) {
  return saturated(std::trunc(logical_length * scale));
}

LogicalSize recorder_bar_with_camera(const std::optional<DisplayGeometry>& display) {
  if (!display) return kRecorderBarWithCameraSize;
  const double width = logical(display->work_area.width, display->scale);
  const double height = logical(display->work_area.height, display->scale);
  const double bar_width = std::floor(std::min(std::max(height - 100, 0.0) * 16 / 9 + 48,
                                               std::min(width, kRecorderBarHomeSize.width)));
  return {bar_width, std::ceil((bar_width - 48) * 9 / 16 + 100)};
}

PixelRect recorder_bar_home(const DisplayGeometry& display) {
  const PixelRect& area = display.work_area;
  const double s = display.scale;
  const int width = scaled(std::min(logical(area.width, s), kRecorderBarHomeSize.width), s);
  const int height = scaled(std::min(logical(area.height, s), kRecorderBarHomeSize.height), s);
  int x = area.x;
  if (area.width >= width) {
    const int centred = saturated(
        area.x + static_cast<double>(half_of(static_cast<std::int64_t>(area.width) - width)));
    x = kept_inside(centred - scaled_truncated(kBarLeftOfCentre, s), area.x, area.width, width);
  }
  int y = area.y;
  if (area.height >= height) {
    y = kept_inside(saturated(static_cast<double>(area.y) + scaled_truncated(kBarTop, s)), area.y,
                    area.height, height);
  }
  return {x, y, width, height};
}

PixelRect recorder_bar_resized(const DisplayGeometry& display, int x, int y, LogicalSize size) {
  const double s = display.scale;
  const auto limited = [s](double wanted, int area) {
    const double room = logical(area, s);
    return std::isnan(room) ? wanted : std::min(wanted, room);
  };
  const int width = scaled(limited(size.width, display.work_area.width), s);
  const int height = scaled(limited(size.height, display.work_area.height), s);
  return placed_in_display(display, x, y, width, height);
}

PixelRect recorder_bar_fitted(const DisplayGeometry& display, int x, int y, LogicalSize size) {
  return placed_in_display(display, x, y, scaled(size.width, display.scale),
                           scaled(size.height, display.scale));
}

PixelRect fenced_to_display(const PixelRect& window, const PixelRect& display) {
  const int width = std::min(display.width, window.width);
  const int height = std::min(display.height, window.height);
  return {kept_inside(window.x, display.x, display.width, width),
          kept_inside(window.y, display.y, display.height, height), width, height};
}

PixelRect centred_in_work_area(const DisplayGeometry& display, LogicalSize size) {
  const PixelRect& area = display.work_area;
  const int width = scaled(size.width, display.scale);
  const int height = scaled(size.height, display.scale);
  return {saturated(area.x +
                    static_cast<double>(half_of(static_cast<std::int64_t>(area.width) - width))),
          saturated(area.y +
                    static_cast<double>(half_of(static_cast<std::int64_t>(area.height) - height))),
          width, height};
}

PixelRect recorder_settings_bounds(const DisplayGeometry& display) {
  const double s = display.scale;
  const double w = logical(display.work_area.width, s);
  const double h = logical(display.work_area.height, s);
  const double width =
      std::min(w, std::min(std::max(2 * w / 3, kCardMinimumWidth), std::max(w - kCardEdge, 0.0)) +
                      kCardMargin);
  const double height =
      std::min(h, std::min(kCardHeightShare * h, std::max(h - kCardEdge, 0.0)) + kCardMargin);
  return centred_in_work_area(display, {width, height});
}

PixelRect draw_hint_bounds(const PixelRect& overlay, double scale) {
  const int width = scaled(kDrawHintSize.width, scale);
  const int height = scaled(kDrawHintSize.height, scale);
  return {saturated(overlay.x +
                    static_cast<double>(half_of(static_cast<std::int64_t>(overlay.width) - width))),
          overlay.y, width, height};
}

std::optional<std::uint64_t> parse_display_handle(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace lq::recording
