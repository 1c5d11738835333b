#include "shell/camera_overlay_render.h"

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace lq::shell {
namespace {

using recording::CardRect;
using recording::OverlayShape;

constexpr std::int64_t kSurfaceStep = 64;
// Both off-screen images, the content layer and the shaped surface, are of this one format.
constexpr QImage::Format kSurfaceFormat = QImage::Format_ARGB32_Premultiplied;
constexpr std::uint32_t kWidestPicture = (1u << 30) - 1;

const QColor kAccent(152, 162, 179);
const QColor kShadow(0, 0, 0, 16);  // 0.063 of full cover
const QColor kNoteColour(255, 255, 255, 184);
const QColor kGearEdge(0, 0, 0, 204);

std::string size_text(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// The cog of the settings button in a 24-unit box, y downward: six teeth with flat tips on a
// circle of 8.9 units, the valleys between them on one of 6.5, and a hub of radius 3.
QPainterPath make_gear_icon() {
  constexpr double kCentre = 12;
  constexpr double kOuter = 8.9;
  constexpr double kInner = 6.5;
  constexpr double kTipHalf = 11;   // degrees
  constexpr double kRootHalf = 19;  // degrees
  const auto at = [](double radius, double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    return QPointF(kCentre + radius * std::cos(radians), kCentre + radius * std::sin(radians));
  };
  const QRectF outer(kCentre - kOuter, kCentre - kOuter, 2 * kOuter, 2 * kOuter);
  const QRectF inner(kCentre - kInner, kCentre - kInner, 2 * kInner, 2 * kInner);
  QPainterPath path;
  for (int tooth = 0; tooth < 6; ++tooth) {
    const double middle = -90.0 + 60.0 * tooth;  // clockwise on screen from the top
    if (tooth == 0) path.moveTo(at(kInner, middle - kRootHalf));
    path.lineTo(at(kOuter, middle - kTipHalf));
    // Qt counts angles counter-clockwise on screen, so a clockwise sweep is negative.
    path.arcTo(outer, -(middle - kTipHalf), -2 * kTipHalf);
    path.lineTo(at(kInner, middle + kRootHalf));
    path.arcTo(inner, -(middle + kRootHalf), -(60 - 2 * kRootHalf));
  }
  path.closeSubpath();
  path.addEllipse(QPointF(kCentre, kCentre), 3, 3);
  return path;
}

double corner_radius_px(const CardRect& card, double corner_radius) {
  const double shorter = std::isnan(card.height) ? card.width : std::min(card.width, card.height);
  return shorter * recording::radius_percent(corner_radius) / 100;
}

QPainterPath card_shape(const QRectF& card, OverlayShape shape, double radius) {
  QPainterPath path;
  if (shape == OverlayShape::kCircle) {
    path.addEllipse(card);
  } else {
    path.addRoundedRect(card, radius, radius);
  }
  return path;
}

// The outline's path: the card's shape inset by half the stroke, so the stroke stays inside.
QPainterPath outline_shape(const QRectF& card, OverlayShape shape, double radius, double half) {
  QPainterPath path;
  if (shape == OverlayShape::kCircle) {
    path.addEllipse(card.center(), std::max(card.width() / 2 - half, 0.0),
                    std::max(card.height() / 2 - half, 0.0));
  } else {
    const double inset_radius = std::max(radius - half, 0.0);
    path.addRoundedRect(card.adjusted(half, half, -half, -half), inset_radius, inset_radius);
  }
  return path;
}

void fill_rounded(QPainter& painter, const QPointF& centre, QSizeF size, const QColor& colour) {
  const double radius = std::min(size.width(), size.height()) / 2;
  QPainterPath path;
  path.addRoundedRect(QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2,
                             size.width(), size.height()),
                      radius, radius);
  painter.fillPath(path, colour);
}

void draw_selection_handles(QPainter& painter, const QRectF& card, const CardScene& scene,
                            double radius) {
  const double s = scene.scale;
  const double w = std::max(s, 1.0);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kAccent, 2 * s));
  painter.drawPath(outline_shape(card, scene.shape, radius, s));

  const CardRect surface_card{card.x(), card.y(), card.width(), card.height()};
  const bool corners =
      recording::corner_handles_shown(surface_card, scene.shape, scene.corner_radius);
  for (int handle = 0; handle < recording::kCardHandles; ++handle) {
    const bool corner = handle % 2 == 0;
    if (corner && !corners) continue;
    const auto point = recording::handle_point(surface_card, handle);
    const QPointF centre(point.x, point.y);
    const QPointF shadow_centre(point.x, point.y + s);
    if (corner) {
      for (const double r : {12.0, 11.0, 10.0, 9.0, 8.0}) {
        QPainterPath dot;
        dot.addEllipse(shadow_centre, r * s, r * s);
        painter.fillPath(dot, kShadow);
      }
      QPainterPath dot;
      dot.addEllipse(centre, 7 * s, 7 * s);
      painter.fillPath(dot, Qt::white);
      const double r = std::max(7 * s - w / 2, 0.0);
      painter.setPen(QPen(kAccent, w));
      painter.drawEllipse(centre, r, r);
      continue;
    }
    // Pills lie along their edge: across on the top and bottom, upright on the sides.
    const bool across = handle == 1 || handle == 5;
    const QSizeF pill = across ? QSizeF(24 * s, 10 * s) : QSizeF(10 * s, 24 * s);
    for (const double grow : {10.0, 8.0, 6.0, 4.0, 2.0}) {
      fill_rounded(painter, shadow_centre, pill + QSizeF(grow * s, grow * s), kShadow);
    }
    fill_rounded(painter, centre, pill, Qt::white);
    const QSizeF inset = pill - QSizeF(w, w);
    const double r = std::max(std::min(pill.width(), pill.height()) / 2 - w / 2, 0.0);
    painter.setPen(QPen(kAccent, w));
    painter.drawRoundedRect(QRectF(centre.x() - inset.width() / 2, centre.y() - inset.height() / 2,
                                   inset.width(), inset.height()),
                            r, r);
  }
}

void draw_gear(QPainter& painter, const QPainterPath& gear, const QRectF& card,
               const CardScene& scene) {
  const CardRect surface_card{card.x(), card.y(), card.width(), card.height()};
  const auto button =
      recording::card_settings_button(surface_card, scene.scale, scene.shape, scene.corner_radius);
  const auto icon_scale = static_cast<float>(button.size * 0.65 / 24);
  const auto tx = static_cast<float>(button.x + button.size / 2) - 12 * icon_scale;
  const auto ty = static_cast<float>(button.y + button.size / 2) - 12 * icon_scale;
  const auto stroke = [&](const QColor& colour, double width) {
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(gear);
  };
  painter.setBrush(Qt::NoBrush);
  painter.setTransform(QTransform(icon_scale, 0, 0, icon_scale, tx, ty + scene.scale));
  for (const double width : {7.5, 6.0, 4.5}) stroke(kShadow, width);
  painter.setTransform(QTransform(icon_scale, 0, 0, icon_scale, tx, ty));
  stroke(kGearEdge, 3.0);
  stroke(Qt::white, 1.5);
  painter.resetTransform();
}

// The frame's part of an off-screen image (its top-left width x height), sharing its pixels and
// cleared to `fill`: the images only grow, so one frame seldom needs a new allocation.
QImage cleared_part(QImage& image, int width, int height, const QColor& fill) {
  QImage part(image.bits(), width, height, image.bytesPerLine(), kSurfaceFormat);
  part.fill(fill);
  return part;
}

}  // namespace

CameraCardRenderer::CameraCardRenderer() : gear_(make_gear_icon()) {}

Result<void> CameraCardRenderer::ensure_surface(int width, int height) {
  if (!surface_.isNull() && width <= surface_.width() && height <= surface_.height()) return {};
  const auto rounded = [](std::int64_t side) {
    return (side + kSurfaceStep - 1) / kSurfaceStep * kSurfaceStep;
  };
  const std::int64_t w = rounded(width);
  const std::int64_t h = rounded(height);
  if (w > std::numeric_limits<std::int32_t>::max() ||
      h > std::numeric_limits<std::int32_t>::max()) {
    return Failure{"A " + size_text(w, h) + " drawing surface is too large."};
  }
  const auto allocate = [&] {
    return QImage(static_cast<int>(w), static_cast<int>(h), kSurfaceFormat);
  };
  QImage surface = allocate();
  QImage layer = allocate();
  if (surface.isNull() || layer.isNull()) {
    return Failure{"Could not allocate a " + size_text(w, h) + " drawing surface."};
  }
  surface_ = std::move(surface);
  layer_ = std::move(layer);
  return {};
}

const QImage& CameraCardRenderer::picture_bitmap(const camera::SharedPicture& picture,
                                                 const recording::PictureCut& cut) {
  if (picture_cache_ && picture_cache_->picture == picture && picture_cache_->cut == cut) {
    return picture_cache_->bitmap;
  }
  const auto stride = static_cast<qsizetype>(picture->width) * 4;
  const QImage part(picture->pixels.data() + cut.y0 * stride + cut.x0 * 4,
                    static_cast<int>(cut.crop_width), static_cast<int>(cut.crop_height), stride,
                    QImage::Format_RGB32);
  QImage bitmap =
      cut.bitmap_width == cut.crop_width && cut.bitmap_height == cut.crop_height
          ? part.copy()
          : part.scaled(static_cast<int>(cut.bitmap_width), static_cast<int>(cut.bitmap_height),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  picture_cache_ = PictureCache{.picture = picture, .cut = cut, .bitmap = std::move(bitmap)};
  return picture_cache_->bitmap;
}

Result<QImage> CameraCardRenderer::draw_camera_card(const CardScene& scene) {
  const recording::CardFrame frame = recording::card_frame(scene.card, scene.scale);
  if (frame.width <= 0 || frame.height <= 0) {
    return Failure{"A surface needs at least 1 x 1 pixels, not " +
                   size_text(frame.width, frame.height) + "."};
  }
  if (auto made = ensure_surface(frame.width, frame.height); !made) return Failure{made.error()};

  const camera::SharedPicture& picture = scene.picture;
  const bool has_picture = picture && picture->width > 0 && picture->height > 0;
  if (has_picture) {
    if (picture->width > kWidestPicture) return Failure{"The camera picture is too wide."};
    const std::uint64_t needed = std::uint64_t{picture->width} * picture->height * 4;
    if (picture->pixels.size() < needed) {
      return Failure{"The camera picture is " + size_text(picture->width, picture->height) +
                     " but has " + std::to_string(picture->pixels.size()) + " bytes."};
    }
  }

  const QRectF card(scene.card.x - frame.left, scene.card.y - frame.top, scene.card.width,
                    scene.card.height);
  const double radius = corner_radius_px(scene.card, scene.corner_radius);
  const double s = scene.scale;

  // What fills the card, drawn unclipped; the card's shape cuts it out with smooth edges below.
  QImage layer = cleared_part(layer_, frame.width, frame.height, Qt::black);
  {
    QPainter content(&layer);
    content.setRenderHint(QPainter::SmoothPixmapTransform);
    content.setRenderHint(QPainter::TextAntialiasing);
    const auto cut = has_picture ? recording::picture_cut(picture->width, picture->height,
                                                          scene.crop, card.width(), card.height())
                                 : std::nullopt;
    if (cut) {
      const QImage& bitmap = picture_bitmap(picture, *cut);
      if (scene.mirror) {
        content.setTransform(QTransform(-1, 0, 0, 1, 2 * (card.x() + card.width() / 2), 0));
      }
      content.drawImage(
          card, bitmap,
          QRectF(cut->source_left, cut->source_top, cut->source_width, cut->source_height));
      content.resetTransform();
    } else if (scene.note && !scene.note->empty()) {
      QFont font = content.font();
      font.setPixelSize(std::max(1, static_cast<int>(std::lround(12 * s))));
      font.setWeight(QFont::Normal);
      content.setFont(font);
      content.setPen(kNoteColour);
      const QRectF room(card.x() + 12 * s, card.y(), std::max(card.width() - 24 * s, 0.0),
                        card.height());
      content.drawText(room, Qt::AlignCenter | Qt::TextWordWrap,
                       QString::fromStdString(*scene.note));
    }
  }

  QImage view = cleared_part(surface_, frame.width, frame.height, Qt::transparent);
  QPainter painter(&view);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(layer));
  painter.drawPath(card_shape(card, scene.shape, radius));

  const double w = std::max(s, 1.0);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(scene.dark ? QColor(39, 41, 50) : QColor(231, 228, 236), w));
  painter.drawPath(outline_shape(card, scene.shape, radius, w / 2));
  if (scene.handles_shown) draw_selection_handles(painter, card, scene, radius);
  if (scene.button_shown) draw_gear(painter, gear_, card, scene);
  painter.end();
  return view;
}

}  // namespace lq::shell
