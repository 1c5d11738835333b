// The drawing of the camera card: one frame of the card's window, painted with QPainter on the
// main thread into a surface the renderer keeps (replaced only when a frame outgrows it, in steps
// of 64 pixels). The card is filled black, then with the latest camera picture (cropped, cut to
// the card's aspect ratio, reduced to the card's pixel size once per picture and mirrored on
// request) or the note, clipped to the card's shape with smooth edges; over it go the outline,
// the selection handles while they show and the settings gear while the pointer is on the card.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <optional>
#include <string>

#include "camera/camera_picture.h"
#include "recording/camera_card.h"
#include "result.h"

namespace lq::shell {

// What one frame shows; the card is in screen pixels, the frame is placed around it.
struct CardScene {
  recording::CardRect card;
  double scale = 1.0;
  recording::OverlayShape shape = recording::OverlayShape::kRectangle;
  double corner_radius = 0;
  bool mirror = false;
  bool handles_shown = false;
  bool button_shown = false;
  bool dark = false;
  std::optional<std::string> note;
  std::optional<recording::CardCrop> crop;
  camera::SharedPicture picture;  // none: the note, or a plain card
};

class CameraCardRenderer {
 public:
  CameraCardRenderer();

  // The frame's pixels (premultiplied ARGB), a view of the renderer's surface that stays valid
  // until the next frame; or the sentence of what went wrong, with the previous frame still
  // the one to show.
  Result<QImage> draw_camera_card(const CardScene& scene);

 private:
  Result<void> ensure_surface(int width, int height);
  const QImage& picture_bitmap(const camera::SharedPicture& picture,
                               const recording::PictureCut& cut);

  QImage surface_;
  QImage layer_;
  QPainterPath gear_;
  struct PictureCache {
    camera::SharedPicture picture;
    recording::PictureCut cut;
    QImage bitmap;
  };
  std::optional<PictureCache> picture_cache_;
};

}  // namespace lq::shell
