// The camera card that floats over the screen, as plain geometry and state: the settings the
// recorder bar sends for it, where it is placed on its display and how it keeps its place across
// display and size changes, the hover flags that show its resize handles and settings button, the
// hit test of the eight handles, moving and proportional resizing inside the display's bounds, the
// window frame around the card, the part of the camera picture that fills it, and the pointer's
// state machine (press, click, move, resize, settings button). Every position is in physical
// screen pixels; the sizes the pages send are logical pixels, turned physical with the scale of
// the card's display.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "recording/camera_layout.h"

namespace lq::recording {

// The visible part of the camera picture, as fractions of its width and height.
struct CardCrop {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool operator==(const CardCrop&) const = default;
};

// The whole card as the pages want it; each update replaces the previous one.
struct CameraOverlaySettings {
  std::optional<CardCrop> crop;
  std::optional<std::string> hmonitor;  // kept as received
  std::optional<std::string> note;
  double width = 0;  // logical pixels
  double height = 0;
  double corner_radius = 8;  // percent of the shorter side
  bool show = false;
  bool mirror = false;
  bool live = false;
  bool captured = true;
  std::optional<bool> dark;  // none follows the desktop's colour scheme
  OverlayShape shape = OverlayShape::kRectangle;
  bool operator==(const CameraOverlaySettings&) const = default;
};

struct CardRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const CardRect&) const = default;
};

// Where the card may lie: its display inset by 16 logical pixels on every side.
struct CardBounds {
  double min_x = 0;
  double min_y = 0;
  double max_x = 0;
  double max_y = 0;
  bool operator==(const CardBounds&) const = default;
};

// The corner rounding in use: `corner_radius` clamped to 0..50 percent, non-finite counting as 0.
double radius_percent(double corner_radius);

// The settings button, a square in the card's top-right corner that keeps its distance from a
// rounded corner's arc; a point is in it on the half-open square.
struct ButtonSquare {
  double x = 0;
  double y = 0;
  double size = 0;
  bool contains(double px, double py) const;
};
ButtonSquare settings_button_rect(const CardRect& card, double scale, double radius_percent);
// The button of a card of `shape`: a circle card counts as rounded by 50 percent.
ButtonSquare card_settings_button(const CardRect& card, double scale, OverlayShape shape,
                                  double corner_radius);

// Handles 0 to 7: top-left, top, top-right, right, bottom-right, bottom, bottom-left, left.
inline constexpr int kCardHandles = 8;
struct HandlePoint {
  double x = 0;
  double y = 0;
};
HandlePoint handle_point(const CardRect& card, int handle);
// Corner handles exist only on square corners (not on a circle, nor on rounded corners).
bool corner_handles_shown(const CardRect& card, OverlayShape shape, double corner_radius);

// The window around the card: the card grown by 14 logical pixels on every side, out to whole
// pixels, saturated to 32 bits.
struct CardFrame {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const CardFrame&) const = default;
};
CardFrame card_frame(const CardRect& card, double scale);

// The part of a `width` x `height` camera picture that fills a card of `card_width` x
// `card_height`: the crop (when usable), trimmed centred to the card's aspect ratio; the whole
// pixels it lies in (x0, y0, crop size); the size those pixels are reduced to (never enlarged);
// and the fitted part within the reduced pixels. None for a picture with a zero side.
struct PictureCut {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t crop_width = 0;
  std::uint32_t crop_height = 0;
  std::uint32_t bitmap_width = 0;
  std::uint32_t bitmap_height = 0;
  double source_left = 0;
  double source_top = 0;
  double source_width = 0;
  double source_height = 0;
  bool operator==(const PictureCut&) const = default;
};
std::optional<PictureCut> picture_cut(std::uint32_t width, std::uint32_t height,
                                      const std::optional<CardCrop>& crop, double card_width,
                                      double card_height);

// What a finished resize reports: the card's logical width as a percentage of 256 (rectangle) or
// 168 (square, circle), within 50 to 1000; 100 for a width that is not finite.
double size_percent(double card_width, double scale, OverlayShape shape);

enum class CardCursor : std::uint8_t {
  kArrow,
  kHand,
  kMove,
  kResizeNwse,
  kResizeNs,
  kResizeNesw,
  kResizeWe
};

// What a pointer step asks of the window beyond the card's new state.
struct CardReaction {
  bool redraw = false;
  bool moved = false;                // the card's rectangle changed
  std::optional<double> resized_to;  // a resize ended: its size percent
  bool settings_clicked = false;
};

// The card of one overlay window: its place, look, selection, hover and drag.
class CameraCard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kClickTime = std::chrono::milliseconds(400);

  enum class Drag : std::uint8_t { kIdle, kPressed, kSettingsPressed, kMoving, kResizing };

  void set_look(OverlayShape shape, double corner_radius, bool mirror);

  // Settings taken up on a display (`display_id` tells displays apart): the first placement puts
  // the card in the work area's bottom-right corner; a new display or new bounds keep its relative
  // position; a requested size (logical) more than one logical pixel from the card's re-places it
  // at its relative position; a card that does not fit shrinks with its aspect ratio kept. While
  // a drag runs on the same display the card stays. True when the card changed.
  bool place(std::uint64_t display_id, const CardRect& display, const CardRect& work_area,
             double scale, double requested_width, double requested_height);
  // Settings that hide the card: any drag ends unreported and nothing stays selected or hovered.
  void hide();

  CardReaction press(double x, double y, Clock::time_point now);
  CardReaction move(double x, double y);
  // `x`, `y`: where the pointer is now, if known.
  CardReaction release(std::optional<std::pair<double, double>> pointer, Clock::time_point now);
  CardReaction leave();
  // A press elsewhere on the screen.
  CardReaction deselect();

  // The handle under the pointer: only while the handles show (selected or edge hover), corners
  // only where they are drawn; corners are tried first.
  std::optional<int> hit_test_card_handle(double x, double y) const;
  CardCursor cursor(double x, double y) const;
  // Whether a press at (x, y) is on the card or within 12 logical pixels of it.
  bool near_card(double x, double y) const;

  const std::optional<CardRect>& card() const { return card_; }
  const CardRect& display() const { return display_; }
  const CardRect& work_area() const { return work_area_; }
  double scale() const { return scale_; }
  OverlayShape shape() const { return shape_; }
  double corner_radius() const { return corner_radius_; }
  bool mirror() const { return mirror_; }
  Drag drag() const { return drag_; }
  bool selected() const { return selected_; }
  bool handles_shown() const;
  bool button_shown() const;
  // None until the card is placed.
  std::optional<CardLayout> layout() const;

 private:
  bool in_card(double x, double y) const;
  bool in_button(double x, double y) const;
  bool update_card_hover(double x, double y);
  void drag_card(double x, double y);

  std::optional<CardRect> card_;
  std::uint64_t display_id_ = 0;
  CardRect display_;
  CardRect work_area_;
  CardBounds bounds_;
  double scale_ = 1.0;
  OverlayShape shape_ = OverlayShape::kRectangle;
  double corner_radius_ = 0;
  bool mirror_ = false;
  bool selected_ = false;
  bool edge_hover_ = false;
  bool card_hover_ = false;
  Drag drag_ = Drag::kIdle;
  Clock::time_point pressed_at_;
  CardRect start_;
  double pointer_x_ = 0;
  double pointer_y_ = 0;
  int handle_ = 0;
};

}  // namespace lq::recording
