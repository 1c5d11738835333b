// One frame of the camera card, drawn for real: the frame around the card, the picture filling a
// rectangle and cut to a circle, mirroring, the plain card and its note, the corner handles, and
// the sentences for frames that cannot be drawn.
#include "shell/camera_overlay_render.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

namespace lq::shell {
namespace {

using recording::CardRect;
using recording::OverlayShape;

// A picture whose left half is red and right half blue.
camera::SharedPicture halves(std::uint32_t width, std::uint32_t height) {
  camera::CameraPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &picture.pixels[(std::size_t{y} * width + x) * 4];
      const bool left = x < width / 2;
      p[0] = left ? 0 : 255;  // blue
      p[1] = 0;
      p[2] = left ? 255 : 0;  // red
      p[3] = 255;
    }
  }
  return std::make_shared<const camera::CameraPicture>(std::move(picture));
}

class CameraCardRendererTest : public ::testing::Test {
 protected:
  // Text needs a running application; the offscreen platform draws without a display. It goes
  // before the program ends, ahead of the font caches it uses.
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    application_ = new QGuiApplication(argc_, argv_);
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  // The frame of a 160 x 90 card at (100, 100); its card starts at (14, 14) in the frame.
  QImage frame(CardScene scene) {
    scene.card = CardRect{100, 100, 160, 90};
    auto drawn = renderer_.draw_camera_card(scene);
    EXPECT_TRUE(drawn) << (drawn ? "" : drawn.error());
    return drawn ? std::move(drawn).value().copy() : QImage();
  }

  CameraCardRenderer renderer_;

  static inline int argc_ = 1;
  static inline char name_[] = "lq_shell_tests";
  static inline char* argv_[] = {name_, nullptr};
  static inline QGuiApplication* application_ = nullptr;
};

TEST_F(CameraCardRendererTest, TheFrameHoldsTheCardAndClearRoomAroundIt) {
  auto drawn = renderer_.draw_camera_card({.card = {50.5, 20, 100, 100}});
  ASSERT_TRUE(drawn) << drawn.error();
  EXPECT_EQ(drawn.value().size(), QSize(129, 128));
  const QImage plain = frame({});
  ASSERT_EQ(plain.size(), QSize(188, 118));
  EXPECT_EQ(qAlpha(plain.pixel(3, 3)), 0);
  EXPECT_EQ(plain.pixel(94, 59), qRgb(0, 0, 0));
}

TEST_F(CameraCardRendererTest, ThePictureFillsTheCardMirroredOnRequest) {
  const auto picture = halves(64, 36);
  const QImage straight = frame({.picture = picture});
  EXPECT_EQ(straight.pixel(40, 59), qRgb(255, 0, 0));
  EXPECT_EQ(straight.pixel(150, 59), qRgb(0, 0, 255));
  const QImage mirrored = frame({.mirror = true, .picture = picture});
  EXPECT_EQ(mirrored.pixel(40, 59), qRgb(0, 0, 255));
  EXPECT_EQ(mirrored.pixel(150, 59), qRgb(255, 0, 0));
  // A crop of the right half shows blue across the whole card.
  const QImage cropped = frame({.crop = recording::CardCrop{0.5, 0, 0.5, 1}, .picture = picture});
  EXPECT_EQ(cropped.pixel(40, 59), qRgb(0, 0, 255));
}

TEST_F(CameraCardRendererTest, ACircleCardIsClearOutsideItsCircle) {
  const QImage circle = frame({.shape = OverlayShape::kCircle, .picture = halves(64, 36)});
  EXPECT_EQ(qAlpha(circle.pixel(16, 16)), 0);  // inside the card's box, outside the circle
  EXPECT_EQ(circle.pixel(60, 59), qRgb(255, 0, 0));
  const QImage square = frame({.picture = halves(64, 36)});
  EXPECT_EQ(qAlpha(square.pixel(16, 16)), 255);
}

TEST_F(CameraCardRendererTest, WithoutAPictureTheCardShowsItsNoteOrNothing) {
  const auto bright = [](const QImage& image) {
    int count = 0;
    for (int y = 20; y < 98; ++y) {
      for (int x = 20; x < 168; ++x) count += qRed(image.pixel(x, y)) > 100 ? 1 : 0;
    }
    return count;
  };
  EXPECT_EQ(bright(frame({})), 0);
  EXPECT_EQ(bright(frame({.note = std::string()})), 0);
  EXPECT_GT(bright(frame({.note = "Starting camera…"})), 20);
}

TEST_F(CameraCardRendererTest, HandlesShowOnSquareCornersOnly) {
  const QRgb white = qRgb(255, 255, 255);
  EXPECT_EQ(frame({.handles_shown = true}).pixel(14, 14), white);
  EXPECT_NE(frame({.corner_radius = 8, .handles_shown = true}).pixel(14, 14), white);
  EXPECT_EQ(frame({.corner_radius = 8, .handles_shown = true}).pixel(94, 14), white);  // top pill
  EXPECT_NE(frame({}).pixel(94, 14), white);
}

TEST_F(CameraCardRendererTest, FramesThatCannotBeDrawnSayWhy) {
  auto empty = renderer_.draw_camera_card({.card = {0, 0, -28, 0}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "A surface needs at least 1 x 1 pixels, not 0 x 28.");
  camera::CameraPicture short_picture;
  short_picture.width = 64;
  short_picture.height = 36;
  short_picture.pixels.resize(10);
  auto torn = renderer_.draw_camera_card(
      {.card = {0, 0, 160, 90},
       .picture = std::make_shared<const camera::CameraPicture>(std::move(short_picture))});
  ASSERT_FALSE(torn);
  EXPECT_EQ(torn.error(), "The camera picture is 64 x 36 but has 10 bytes.");
}

}  // namespace
}  // namespace lq::shell
