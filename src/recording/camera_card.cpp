#include "recording/camera_card.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "recording/window_geometry.h"

namespace lq::recording {
namespace {

constexpr double kDisplayMargin = 16;  // logical pixels between the card and its display's edge
constexpr double kFrameMargin = 14;    // room around the card for handles and shadows
constexpr double kEdgeZone = 16;
constexpr double kHandleBox = 12;  // half the side of a handle's hit box
constexpr double kNearCard = 12;
constexpr double kDragThreshold = 4;
constexpr double kSqrt2 = 1.4142135623730951;

constexpr int kDirections[kCardHandles][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                              {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
constexpr int kHitOrder[kCardHandles] = {0, 2, 4, 6, 1, 3, 5, 7};

double shorter_side(const CardRect& card) {
  return std::isnan(card.height) ? card.width : std::min(card.width, card.height);
}

bool rounded_shape(OverlayShape shape) {
  return shape == OverlayShape::kSquare || shape == OverlayShape::kCircle;
}

CardBounds bounds_of(const CardRect& display, double scale) {
  const double m = kDisplayMargin * scale;
  return {display.x + m, display.y + m, display.x + display.width - m,
          display.y + display.height - m};
}

struct Room {
  double x = 0;
  double y = 0;
};

Room room_of(const CardBounds& b) {
  return {std::max(b.max_x - b.min_x, 0.0), std::max(b.max_y - b.min_y, 0.0)};
}

struct Relative {
  double fx = 0.5;
  double fy = 0.5;
};

Relative relative_position(const CardRect& card, const CardBounds& b) {
  const Room a = room_of(b);
  const auto along = [](double spare, double at, double start) {
    if (spare <= 0) return 0.5;
    return std::clamp((at - start) / spare, 0.0, 1.0);
  };
  return {along(a.x - card.width, card.x, b.min_x), along(a.y - card.height, card.y, b.min_y)};
}

// The factor that makes a size fit the room; a ratio that is not a number leaves it.
double fit_factor(double width, double height, const Room& a) {
  double k = 1;
  if (width > 0) k = std::min(k, a.x / width);
  if (height > 0) k = std::min(k, a.y / height);
  return k;
}

double placed_origin(double start, double free_room, double f, double end_limit) {
  double inner = start + free_room * f;
  if (std::isnan(inner)) inner = end_limit;
  double value = std::max(start, std::min(inner, end_limit));
  if (std::isnan(value)) value = start;
  return value;
}

// A card of `width` x `height` at relative position `f` in the bounds, shrunk to fit; the origin
// is worked out from the size before the fitting.
CardRect place_at(double width, double height, const Relative& f, const CardBounds& b) {
  const Room a = room_of(b);
  const double k = fit_factor(width, height, a);
  const double sw = k * width;
  const double sh = k * height;
  return {placed_origin(b.min_x, a.x - width, f.fx, b.max_x - sw),
          placed_origin(b.min_y, a.y - height, f.fy, b.max_y - sh), sw, sh};
}

CardRect clamped_into(CardRect card, const CardBounds& b) {
  card.x = std::max(b.min_x, std::min(card.x, b.max_x - card.width));
  card.y = std::max(b.min_y, std::min(card.y, b.max_y - card.height));
  return card;
}

}  // namespace

double radius_percent(double corner_radius) {
  if (!std::isfinite(corner_radius)) return 0;
  return std::clamp(corner_radius, 0.0, 50.0);
}

bool ButtonSquare::contains(double px, double py) const {
  return px >= x && px < x + size && py >= y && py < y + size;
}

ButtonSquare settings_button_rect(const CardRect& card, double scale, double percent) {
  const double shorter = shorter_side(card);
  const double rc = shorter * percent / 100;
  double m = std::min(10 * scale, 0.08 * shorter);
  if (std::isnan(0.08 * shorter)) m = 10 * scale;
  double size = std::min(28 * scale, 0.35 * shorter);
  if (std::isnan(0.35 * shorter)) size = 28 * scale;
  const double inset = std::max((rc - m) / kSqrt2, 0.0);
  const double right = card.x + card.width;
  return {std::min(right - m - size, right - rc + inset - size),
          std::max(card.y + m, card.y + rc - inset), size};
}

ButtonSquare card_settings_button(const CardRect& card, double scale, OverlayShape shape,
                                  double corner_radius) {
  return settings_button_rect(
      card, scale, shape == OverlayShape::kCircle ? 50.0 : radius_percent(corner_radius));
}

HandlePoint handle_point(const CardRect& card, int handle) {
  const auto [dx, dy] = kDirections[handle];
  return {card.x + card.width / 2 + dx * card.width / 2,
          card.y + card.height / 2 + dy * card.height / 2};
}

bool corner_handles_shown(const CardRect& card, OverlayShape shape, double corner_radius) {
  return shape != OverlayShape::kCircle &&
         shorter_side(card) * radius_percent(corner_radius) / 100 <= 0;
}

CardFrame card_frame(const CardRect& card, double scale) {
  const double margin = kFrameMargin * scale;
  const double left = std::floor(card.x - margin);
  const double top = std::floor(card.y - margin);
  const double right = std::ceil(card.x + card.width + margin);
  const double bottom = std::ceil(card.y + card.height + margin);
  return {saturated(left), saturated(top), saturated(right - left), saturated(bottom - top)};
}

std::optional<PictureCut> picture_cut(std::uint32_t width, std::uint32_t height,
                                      const std::optional<CardCrop>& crop, double card_width,
                                      double card_height) {
  if (width == 0 || height == 0) return std::nullopt;
  const double w = width;
  const double h = height;
  double ox = 0;
  double oy = 0;
  double sw = w;
  double sh = h;
  if (crop && std::isfinite(crop->left) && std::isfinite(crop->top) && std::isfinite(crop->width) &&
      std::isfinite(crop->height)) {
    const double l = std::clamp(crop->left, 0.0, 1.0);
    const double t = std::clamp(crop->top, 0.0, 1.0);
    const double cw = std::min(crop->width, 1 - l);
    const double ch = std::min(crop->height, 1 - t);
    if (cw > 0 && ch > 0) {
      ox = l * w;
      oy = t * h;
      sw = cw * w;
      sh = ch * h;
    }
  }
  // Cover: the source is trimmed, centred, to the card's aspect ratio.
  if (sw > 0 && sh > 0 && card_width > 0 && card_height > 0) {
    const double source_aspect = sw / sh;
    const double card_aspect = card_width / card_height;
    if (source_aspect > card_aspect) {
      const double trimmed = card_aspect * sh;
      ox += (sw - trimmed) / 2;
      sw = trimmed;
    } else if (card_aspect > source_aspect) {
      const double trimmed = sw / card_aspect;
      oy += (sh - trimmed) / 2;
      sh = trimmed;
    }
  }
  const auto whole = [](double value, double low, double high) {
    return std::clamp(std::floor(value), low, high);
  };
  const double x0 = whole(ox, 0, w - 1);
  const double y0 = whole(oy, 0, h - 1);
  const double x1 = std::min(w, std::max(x0 + 1, std::ceil(ox + sw)));
  const double y1 = std::min(h, std::max(y0 + 1, std::ceil(oy + sh)));
  const double crop_width = x1 - x0;
  const double crop_height = y1 - y0;
  double k = std::max(card_width / std::max(sw, 1.0), card_height / std::max(sh, 1.0));
  if (std::isnan(card_height / std::max(sh, 1.0))) k = card_width / std::max(sw, 1.0);
  k = std::min(1.0, k);
  const auto reduced = [k](double side) {
    const double value = std::round(k * side);
    return static_cast<std::uint32_t>(std::clamp(std::isnan(value) ? 1.0 : value, 1.0, side));
  };
  PictureCut cut{.x0 = static_cast<std::uint32_t>(x0),
                 .y0 = static_cast<std::uint32_t>(y0),
                 .crop_width = static_cast<std::uint32_t>(crop_width),
                 .crop_height = static_cast<std::uint32_t>(crop_height),
                 .bitmap_width = reduced(crop_width),
                 .bitmap_height = reduced(crop_height)};
  const double fx = cut.bitmap_width / crop_width;
  const double fy = cut.bitmap_height / crop_height;
  cut.source_left = (ox - x0) * fx;
  cut.source_top = (oy - y0) * fy;
  cut.source_width = sw * fx;
  cut.source_height = sh * fy;
  return cut;
}

double size_percent(double card_width, double scale, OverlayShape shape) {
  const double w = card_width / scale;
  if (!std::isfinite(w)) return 100;
  const double base = rounded_shape(shape) ? 168 : 256;
  return std::min(1000.0, std::max(50.0, w / base * 100));
}

// ---- The card ----------------------------------------------------------------------------------

void CameraCard::set_look(OverlayShape shape, double corner_radius, bool mirror) {
  shape_ = shape;
  corner_radius_ = corner_radius;
  mirror_ = mirror;
}

bool CameraCard::place(std::uint64_t display_id, const CardRect& display, const CardRect& work_area,
                       double scale, double requested_width, double requested_height) {
  const CardBounds bounds = bounds_of(display, scale);
  const double rw = requested_width * scale;
  const double rh = requested_height * scale;
  const auto differs = [scale, rw, rh](double width, double height) {
    return std::abs(rw - width) > scale || std::abs(rh - height) > scale;
  };
  const std::optional<CardRect> before = card_;
  if (!card_) {
    const double k = fit_factor(rw, rh, room_of(bounds));
    const double sw = k * rw;
    const double sh = k * rh;
    const double m = kDisplayMargin * scale;
    card_ = CardRect{
        std::max(bounds.min_x, std::min(work_area.x + work_area.width - m - rw, bounds.max_x - sw)),
        std::max(bounds.min_y,
                 std::min(work_area.y + work_area.height - m - rh, bounds.max_y - sh)),
        sw, sh};
  } else if (display_id != display_id_ || !(bounds == bounds_)) {
    const CardRect kept =
        place_at(card_->width, card_->height, relative_position(*card_, bounds_), bounds);
    card_ = differs(kept.width, kept.height)
                ? place_at(rw, rh, relative_position(kept, bounds), bounds)
                : kept;
  } else if (drag_ == Drag::kIdle && differs(card_->width, card_->height)) {
    card_ = place_at(rw, rh, relative_position(*card_, bounds), bounds);
  }
  display_id_ = display_id;
  display_ = display;
  work_area_ = work_area;
  bounds_ = bounds;
  scale_ = scale;
  return card_ != before;
}

void CameraCard::hide() {
  drag_ = Drag::kIdle;
  selected_ = false;
  edge_hover_ = false;
  card_hover_ = false;
}

bool CameraCard::in_card(double x, double y) const {
  return card_ && x >= card_->x && x < card_->x + card_->width && y >= card_->y &&
         y < card_->y + card_->height;
}

bool CameraCard::in_button(double x, double y) const {
  return card_ && card_settings_button(*card_, scale_, shape_, corner_radius_).contains(x, y);
}

bool CameraCard::handles_shown() const {
  return (selected_ || edge_hover_) && drag_ != Drag::kMoving;
}

bool CameraCard::button_shown() const {
  return card_hover_ && (drag_ == Drag::kIdle || drag_ == Drag::kSettingsPressed);
}

std::optional<int> CameraCard::hit_test_card_handle(double x, double y) const {
  if (!card_ || !(selected_ || edge_hover_)) return std::nullopt;
  const double half = kHandleBox * scale_;
  const bool corners = corner_handles_shown(*card_, shape_, corner_radius_);
  for (const int handle : kHitOrder) {
    if (handle % 2 == 0 && !corners) continue;
    const HandlePoint p = handle_point(*card_, handle);
    if (x >= p.x - half && x < p.x + half && y >= p.y - half && y < p.y + half) return handle;
  }
  return std::nullopt;
}

bool CameraCard::update_card_hover(double x, double y) {
  if (!card_) return false;
  const CardRect& c = *card_;
  const double zone = kEdgeZone * scale_;
  const bool edge = hit_test_card_handle(x, y).has_value() ||
                    (in_card(x, y) && (zone > y - c.y || zone > x - c.x ||
                                       zone >= c.x + c.width - x || zone >= c.y + c.height - y));
  // The button may reach past a rounded corner: a pointer that leaves the card for it keeps it.
  const bool over = in_card(x, y) || (card_hover_ && in_button(x, y));
  if (edge == edge_hover_ && over == card_hover_) return false;
  edge_hover_ = edge;
  card_hover_ = over;
  return true;
}

void CameraCard::drag_card(double x, double y) {
  const CardBounds& b = bounds_;
  const Room a = room_of(b);
  const CardRect& s = start_;
  if (drag_ == Drag::kMoving || s.width <= 0 || s.height <= 0) {
    const double k = fit_factor(s.width, s.height, a);
    const bool follow = drag_ == Drag::kMoving;
    card_ = clamped_into({follow ? s.x + x - pointer_x_ : s.x, follow ? s.y + y - pointer_y_ : s.y,
                          s.width * k, s.height * k},
                         b);
    return;
  }
  const auto [dx, dy] = kDirections[handle_];
  const double rounded_min = rounded_shape(shape_) ? 84 : 128;
  const double rounded_max = rounded_shape(shape_) ? 1680 : 2560;
  const double ddx = x - pointer_x_;
  const double ddy = y - pointer_y_;
  double g = 0;
  if (dx == 0) {
    g = ddy * dy / s.height;
  } else if (dy == 0) {
    g = ddx * dx / s.width;
  } else {
    g = (ddx * dx * s.width + ddy * dy * s.height) / (s.width * s.width + s.height * s.height);
  }
  const double max_f = std::min({rounded_max * scale_ / s.width, a.x / s.width, a.y / s.height});
  const double min_f = std::min(rounded_min * scale_ / s.width, max_f);
  double factor = 1 + g;
  factor = std::isnan(factor) ? max_f : std::max(min_f, std::min(max_f, factor));
  const double width = s.width * factor;
  const double height = s.height * factor;
  const double ax = s.x + s.width * (1 - dx) / 2;
  const double ay = s.y + s.height * (1 - dy) / 2;
  card_ = clamped_into({ax - width * (1 - dx) / 2, ay - height * (1 - dy) / 2, width, height}, b);
}

CardReaction CameraCard::press(double x, double y, Clock::time_point now) {
  if (!card_) return {};
  if (card_hover_ && in_button(x, y)) {
    drag_ = Drag::kSettingsPressed;
  } else if (const auto handle = hit_test_card_handle(x, y)) {
    drag_ = Drag::kResizing;
    handle_ = *handle;
  } else if (in_card(x, y)) {
    drag_ = Drag::kPressed;
    pressed_at_ = now;
  } else {
    return {};
  }
  start_ = *card_;
  pointer_x_ = x;
  pointer_y_ = y;
  return {.redraw = true};
}

CardReaction CameraCard::move(double x, double y) {
  switch (drag_) {
    case Drag::kIdle:
      return {.redraw = update_card_hover(x, y)};
    case Drag::kSettingsPressed:
      return {};
    case Drag::kPressed:
      if (std::hypot(x - pointer_x_, y - pointer_y_) < kDragThreshold * scale_) return {};
      drag_ = Drag::kMoving;
      selected_ = false;
      edge_hover_ = false;
      break;
    case Drag::kMoving:
    case Drag::kResizing:
      break;
  }
  const std::optional<CardRect> before = card_;
  drag_card(x, y);
  return {.redraw = true, .moved = card_ != before};
}

CardReaction CameraCard::release(std::optional<std::pair<double, double>> pointer,
                                 Clock::time_point now) {
  const Drag ended = std::exchange(drag_, Drag::kIdle);
  if (ended == Drag::kIdle) return {};
  CardReaction reaction{.redraw = true};
  switch (ended) {
    case Drag::kSettingsPressed:
      reaction.settings_clicked = pointer && in_button(pointer->first, pointer->second);
      break;
    case Drag::kPressed:
      if (now - pressed_at_ < kClickTime) selected_ = true;
      break;
    case Drag::kResizing:
      if (card_) reaction.resized_to = size_percent(card_->width, scale_, shape_);
      break;
    case Drag::kIdle:
    case Drag::kMoving:
      break;
  }
  if (pointer) update_card_hover(pointer->first, pointer->second);
  return reaction;
}

CardReaction CameraCard::leave() {
  if (drag_ != Drag::kIdle || !(edge_hover_ || card_hover_)) return {};
  edge_hover_ = false;
  card_hover_ = false;
  return {.redraw = true};
}

CardReaction CameraCard::deselect() {
  const bool was = std::exchange(selected_, false);
  return {.redraw = was};
}

CardCursor CameraCard::cursor(double x, double y) const {
  const auto of_handle = [](int handle) {
    switch (handle % 4) {
      case 0:
        return CardCursor::kResizeNwse;
      case 1:
        return CardCursor::kResizeNs;
      case 2:
        return CardCursor::kResizeNesw;
      default:
        return CardCursor::kResizeWe;
    }
  };
  switch (drag_) {
    case Drag::kSettingsPressed:
      return CardCursor::kHand;
    case Drag::kPressed:
    case Drag::kMoving:
      return CardCursor::kMove;
    case Drag::kResizing:
      return of_handle(handle_);
    case Drag::kIdle:
      break;
  }
  if (card_hover_ && in_button(x, y)) return CardCursor::kHand;
  if (const auto handle = hit_test_card_handle(x, y)) return of_handle(*handle);
  return in_card(x, y) ? CardCursor::kMove : CardCursor::kArrow;
}

bool CameraCard::near_card(double x, double y) const {
  if (!card_) return false;
  const double e = kNearCard * scale_;
  return x >= card_->x - e && x < card_->x + card_->width + e && y >= card_->y - e &&
         y < card_->y + card_->height + e;
}

std::optional<CardLayout> CameraCard::layout() const {
  if (!card_) return std::nullopt;
  return CardLayout{.display_x = display_.x,
                    .display_y = display_.y,
                    .display_width = display_.width,
                    .display_height = display_.height,
                    .card_x = card_->x,
                    .card_y = card_->y,
                    .card_width = card_->width,
                    .card_height = card_->height,
                    .corner_radius = corner_radius_,
                    .shape = shape_,
                    .mirror = mirror_};
}

}  // namespace lq::recording
