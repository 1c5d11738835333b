// The choice of a camera's mode, for the camera list and for a capture's request, and the size
// of the preview JPEGs.
#include "camera/camera_modes.h"

#include <gtest/gtest.h>

#include <vector>

#include "camera/camera_image_codec.h"

namespace lq::camera {
namespace {

using platform::CameraMode;
using platform::CameraPixelFormat;
using F = CameraPixelFormat;

struct M {
  std::uint32_t width, height, fps;
  F format = F::kYuy2;
};

std::vector<CameraMode> modes_of(const std::vector<M>& list) {
  std::vector<CameraMode> modes;
  for (const auto& m : list) {
    modes.push_back({.index = static_cast<std::uint32_t>(modes.size()),
                     .width = m.width,
                     .height = m.height,
                     .fps = m.fps,
                     .format = m.format});
  }
  return modes;
}

TEST(CameraModes, TheListRecommendsTheLargestModeUpToFullHdAt24To30) {
  struct Case {
    const char* what;
    std::vector<M> modes;
    std::uint32_t index;  // of the recommended mode
  };
  const std::vector<Case> cases = {
      {"largest at a usual rate", {{1920, 1080, 30}, {1280, 720, 60}, {3840, 2160, 30}}, 0},
      {"1 to 30 fps when none has 24 to 30", {{1920, 1080, 60}, {1280, 720, 15}}, 1},
      {"the first mode when none fits", {{3840, 2160, 30}, {2560, 1440, 60}}, 0},
      {"equal area: the faster", {{1280, 720, 24}, {1280, 720, 30}, {1280, 720, 25}}, 1},
      {"a full tie: the later one", {{1280, 720, 30, F::kNv12}, {1280, 720, 30, F::kMjpg}}, 1},
      {"bounds are inclusive", {{640, 480, 30}, {1920, 1080, 24}, {1920, 1081, 30}}, 1},
  };
  for (const auto& c : cases) {
    const auto chosen = recommended_mode(modes_of(c.modes));
    ASSERT_TRUE(chosen) << c.what;
    EXPECT_EQ(chosen->index, c.index) << c.what;
  }
  EXPECT_FALSE(recommended_mode({}));
}

TEST(CameraModes, ACaptureOpensTheRequestedModeOrTheNearestOne) {
  struct Case {
    const char* what;
    std::vector<M> modes;
    std::uint32_t width, height, fps;
    std::uint32_t index;
  };
  const std::vector<Case> cases = {
      {"exact, YUY2 before MJPG",
       {{1280, 720, 30, F::kMjpg}, {1280, 720, 30, F::kYuy2}},
       1280,
       720,
       30,
       1},
      {"exact, other before MJPG",
       {{1280, 720, 30, F::kMjpg}, {1280, 720, 30, F::kOther}},
       1280,
       720,
       30,
       1},
      {"exact, NV12 first",
       {{1280, 720, 30, F::kYuy2}, {1280, 720, 30, F::kNv12}},
       1280,
       720,
       30,
       1},
      {"same size, nearest rate", {{1280, 720, 60}, {1280, 720, 15}}, 1280, 720, 30, 1},
      {"same size, rate tie to the lower rank",
       {{1280, 720, 15, F::kMjpg}, {1280, 720, 45, F::kYuy2}},
       1280,
       720,
       30,
       1},
      {"same size, full tie to the earlier", {{1280, 720, 15}, {1280, 720, 45}}, 1280, 720, 30, 0},
      {"nearest pixel count, then rate",
       {{640, 480, 30}, {1280, 720, 60}, {1280, 720, 24}, {3840, 2160, 30}},
       1920,
       1080,
       30,
       2},
      {"a single mode whatever it is", {{320, 240, 5, F::kMjpg}}, 1920, 1080, 30, 0},
  };
  for (const auto& c : cases) {
    const auto chosen = choose_capture_mode(modes_of(c.modes), c.width, c.height, c.fps);
    ASSERT_TRUE(chosen) << c.what;
    EXPECT_EQ(chosen->index, c.index) << c.what;
  }
  EXPECT_FALSE(choose_capture_mode({}, 1280, 720, 30));
}

TEST(CameraJpeg, PreviewPicturesAreAtMost960WideWithEvenSides) {
  struct Case {
    std::uint32_t width, height, jpeg_width, jpeg_height;
  };
  for (const auto& c : std::vector<Case>{{1920, 1080, 960, 540},
                                         {1280, 720, 960, 540},
                                         {640, 480, 640, 480},
                                         {641, 481, 640, 480},
                                         {1080, 1920, 960, 1706},
                                         {962, 540, 960, 538},
                                         {960, 540, 960, 540},
                                         {1, 1, 2, 2}}) {
    const auto [w, h] = jpeg_target_size(c.width, c.height);
    EXPECT_EQ(w, c.jpeg_width) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.jpeg_height) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace lq::camera
